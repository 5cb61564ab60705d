#pragma once

// The exit statuses of kestrovane-cli (README.md lists them for users).
enum ExitStatus {
    kExitOk = 0,
    kExitDiffers =
        1, // diff: a device's list and the stored one differ; history verify: a broken chain
    kExitUsage = 2,     // wrong option or argument, unknown or ambiguous device, input refused
    kExitFailed = 3,    // a device or a store operation failed; cards read: no card read
    kExitSetup = 4,     // no usable program directory, or the device link's ports are taken
    kExitStopped = 130, // stopped by Ctrl-C before every device was handled
};
