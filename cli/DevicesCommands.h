#pragma once

namespace CLI {
class App;
}
class CCliContext;

// devices list, add, rename, modify, remove, scan, trust.
void RegisterDevicesCommands(CLI::App& app, CCliContext& context);
