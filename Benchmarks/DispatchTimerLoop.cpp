// The once-a-second wake-up on the application's own main loop (Dispatch's AsioRunLoop) and nothing
// else: the engine host's reusable timer, armed again from its action. Next to the bare Asio program
// it shows what the loop costs; next to the application, what the application's work costs.

#include <csignal>

#include "Dispatch/AsioRunLoop.hpp"

int main() {
    dispatch::AsioRunLoop loop;
    loop.onSignal(SIGTERM, [&loop] { loop.stop(); });
    dispatch::Timer timer;
    timer = loop.makeReusableTimer([&loop, &timer] { loop.reschedule(timer, 1.0, 0.02); });
    loop.reschedule(timer, 1.0, 0.02);
    loop.run();
    return 0;
}
