#pragma once
// What a test's process-end hook throws in place of ending the test program, so that a test can
// expect the fatal route: MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; }).
struct ProgramEnded {
    int code = 0;
};
