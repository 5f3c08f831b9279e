#pragma once

// A widget header for the data file next door to reach up to.
class ShownThing {};
