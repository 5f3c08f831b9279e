#pragma once

#include <QStringList>

class QWidget;

// Checks how the lists of a shown page sit in it: the page needs no more height than it has (its
// parts are not squeezed over each other); no splitter handle shows; every card list
// shown holds all its cards without scrolling by itself and without empty room under its last
// card; every empty state shown has its icon clear of its texts and its texts whole. The faults
// found, one a line; empty when all is well.
QStringList paneLayoutFaults(QWidget* page);
