#pragma once

class QImage;

// The share (0..1) of pixels whose colour differs by more than a hair between two pictures of the
// same size; 1 when the sizes differ.
double changedShare(const QImage& a, const QImage& b);
