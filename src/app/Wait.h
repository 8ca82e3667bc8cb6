#pragma once
// A pause that keeps the program responsive: the window messages that arrive meanwhile are
// handled (repaints, button clicks), so other handlers run during it and its caller must expect
// the program's state to have changed when it returns.

namespace lumbrevia {

// Handles pending window messages until at least ms milliseconds have passed since the call,
// at least once even for ms <= 0. False when the program was asked to end meanwhile (the main
// window closed, 終了): the wait then ends early, and the caller is to stop what it is doing.
bool WaitWithMessages(int ms);

}  // namespace lumbrevia
