#include <cstdlib>
#include <iostream>

#include "app/runner.h"

int main(int argc, char** argv) {
    app::Options options;
    if (auto status = app::ParseOptions(argc, argv, options)) return *status;
    if (!options.headless) {
        // The window arrives with the renderer; until then every run is headless.
        std::cerr << "tether: no window build yet; running headless\n";
    }
    const app::RunResult result = app::RunHeadless(options);
    if (!result.error.empty()) std::cerr << "tether: " << result.error << "\n";
    std::cout << app::SummaryLine(result) << std::endl;
    return result.exitStatus;
}
