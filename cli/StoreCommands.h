/*
 * Declares the registration of the store command group.
 */
#pragma once

namespace CLI {
class App;
}
class CCliContext;

// store copy.
void RegisterStoreCommands(CLI::App& app, CCliContext& context);
