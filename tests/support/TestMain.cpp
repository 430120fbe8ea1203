// The main of every test program: the test process's set-up, then the tests.
#include <gtest/gtest.h>

#include "tests/support/Support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  keepora::test::SetUpTestProcess();
  return RUN_ALL_TESTS();
}
