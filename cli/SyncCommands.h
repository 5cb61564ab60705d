#pragma once

namespace CLI {
class App;
}
class CCliContext;

// pull, push and diff over many devices at once.
void RegisterSyncCommands(CLI::App& app, CCliContext& context);
