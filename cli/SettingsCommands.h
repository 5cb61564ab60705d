/*
 * Declares registration of the "settings auth" command.
 */
#pragma once

namespace CLI {
class App;
}
class CCliContext;

// settings auth.
void RegisterSettingsCommands(CLI::App& app, CCliContext& context);
