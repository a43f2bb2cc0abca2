#pragma once

#include <functional>

// Lets the GUI thread work until `done` holds, for at most `timeoutMs`, and
// says whether it came to hold. Unlike QTest's QTRY macros, whose failure
// only returns from the test function, an ASSERT_TRUE around this fails a
// GoogleTest test. The bound only keeps a broken run from hanging the suite.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 60000);
