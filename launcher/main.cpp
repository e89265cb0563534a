#include "launcher/LauncherProgram.h"
#include "platform/Process.h"

int main() {
    // A server closing a connection must fail that transfer, not end the launcher.
    platform::ignoreBrokenPipeSignal();
    return runLauncher();
}
