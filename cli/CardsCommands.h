#pragma once

namespace CLI {
class App;
}
class CCliContext;

// cards list, add, modify, remove, import, export, copy. Returns the "cards"
// command so others can add sub-commands of their own to it.
CLI::App* RegisterCardsCommands(CLI::App& app, CCliContext& context);
