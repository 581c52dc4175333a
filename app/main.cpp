/*
 * Runs the game headless or in a window as the command line asks, then reports errors and prints
 * the closing summary line.
 */
#include <iostream>

#include "app/runner.h"

int main(int argc, char** argv) {
    app::Options options;
    if (auto status = app::ParseOptions(argc, argv, options)) return *status;
    const app::RunResult result = options.headless ? app::RunHeadless(options) : app::RunWindow(options);
    if (!result.error.empty()) std::cerr << "tether: " << result.error << "\n";
    std::cout << app::SummaryLine(result) << std::endl;
    return result.exitStatus;
}
