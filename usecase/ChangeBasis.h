#pragma once

// What a change of a stored row stands on, where another workstation or
// process may change the same row at the same time:
// - Shown: the row as a person was shown it (its version). The save is
//   refused, naming the row, when the row moved on since, so nobody's change is
//   overwritten unseen. The window's dialogs save this way.
// - AsItIs: the row as it is when the change runs. It is read and written in
//   one transaction that holds the row, the fields the caller sets are set on
//   it and the others keep what it holds, so the change never fails for
//   another writer's change it never saw. The command line changes this way.
enum class ChangeBasis { Shown, AsItIs };
