// The fixture of the end-to-end tests: a KalvirDriver (KalvirDriver.h) of
// its own for each test, which the test drives through the driver's methods.
#pragma once

#include "KalvirDriver.h"

#include <gtest/gtest.h>

namespace e2e {

class KalvirSession : public ::testing::Test, public KalvirDriver {
protected:
    // After a failure: a screenshot and the logs, named after the test.
    void TearDown() override {
        if (!HasFailure())
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        ReportFailure(std::string(test->test_suite_name()) + "." + test->name());
    }
};

} // namespace e2e
