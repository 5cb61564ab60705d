#pragma once

namespace CLI {
class App;
}
class CCliContext;

// agents list, pushes, wait.
void RegisterAgentsCommands(CLI::App& app, CCliContext& context);
