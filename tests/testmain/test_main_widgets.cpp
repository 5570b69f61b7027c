// The shared main of the test programs that show widgets: a QApplication.
#define PLEXORA_TEST_WIDGETS 1
#include "test_main.cpp"
