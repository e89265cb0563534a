// Part of every test program (vlm_add_test): a main-thread function called
// from another thread ends the program there, with the function's name,
// instead of the one log line the client writes.
#include "config/MainThread.h"

namespace {

[[maybe_unused]] const bool vlmFatalThreadChecks = [] {
    mainthread::setMistakesFatal(true);
    return true;
}();

}  // namespace
