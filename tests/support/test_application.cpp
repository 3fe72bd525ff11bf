/*
 * Creates the QApplication on the first call to application() and hands the same object back on
 * later calls. The environment registered during static initialisation deletes it in TearDown,
 * after running the kept ending step.
 */
#include "test_application.h"

#include <gtest/gtest.h>
#include <QApplication>

namespace quarnel::test {

namespace {

QApplication* g_application = nullptr;
ApplicationSteps g_steps;

class ApplicationEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        if (!g_application) return;
        if (g_steps.ending) g_steps.ending();
        delete g_application;
        g_application = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

QApplication& application(ApplicationSteps steps) {
    if (!g_application) {
        // QApplication holds on to argc and argv for as long as it lives, so they must outlast
        // this call.
        static int argc = 1;
        static char name[] = "quarnel_test";
        static char* argv[] = {name, nullptr};
        g_application = new QApplication(argc, argv);
        g_steps = steps;
        if (g_steps.made) g_steps.made();
    }
    return *g_application;
}

}  // namespace quarnel::test
