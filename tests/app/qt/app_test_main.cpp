// The window tests drive real Qt widgets on the offscreen platform.
#include <stdlib.h>

#include <gtest/gtest.h>
#include <QApplication>

#include "tests/app/qt/app_test_support.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  // Whatever a test forgets, the process never writes to the real home.
  tieba::testing::TempHome home;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  return RUN_ALL_TESTS();
}
