#pragma once

namespace CLI {
class App;
}
class CCliContext;

// cards read: the code of the card on the reader, as the card dialog's Read
// fills it in; without one, exit status 3 and the reason.
void RegisterCardReadCommand(CLI::App& cards, CCliContext& context);
