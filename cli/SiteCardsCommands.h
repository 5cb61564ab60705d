#pragma once

namespace CLI {
class App;
}
class CCliContext;

// cards find, grant, revoke and expire (the site's cards at once) on the
// cards command, and devices check on the devices command.
void RegisterSiteCardsCommands(CLI::App& app, CCliContext& context);
