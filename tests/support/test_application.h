#pragma once

class QApplication;

namespace quarnel::test {

// What a test binary does with its application: right after making it, and just before it
// ends (the windows must go first).
struct ApplicationSteps {
    void (*made)() = nullptr;
    void (*ending)() = nullptr;
};

// The QApplication of a test binary, made on first use. It must end before Qt's own
// globals do, so it is no function-local static: a test environment ends it after the last
// test. The first call's steps are the ones kept.
QApplication& application(ApplicationSteps steps = {});

}  // namespace quarnel::test
