#pragma once

namespace CLI {
class App;
}
class CCliContext;

// persons, groups, plan and apply: the people and access groups above the
// devices' lists, and each device's list worked out from them.
void RegisterPeopleCommands(CLI::App& app, CCliContext& context);
