#pragma once

namespace CLI {
class App;
}
class CCliContext;

// history: the recorded changes of devices and cards, and the check of their chain.
void RegisterHistoryCommands(CLI::App& app, CCliContext& context);
