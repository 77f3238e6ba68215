// resonote: the command-line front end of the converter.
//
//   resonote info [--json] FILE...      show what a tune file holds
//   resonote convert [OPTIONS] FILE|FOLDER...
//   resonote options [--json]           the keys of --set and their ranges
//   resonote --help | --version
//
// Every subcommand is one file that provides a CommandRegistration
// (command.h); to add one, write the file and list its function below.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/command.h"

#ifndef RESONOTE_VERSION
#define RESONOTE_VERSION "unknown"
#endif

using namespace resonote;

namespace {

constexpr CommandRegistration kCommands[] = {
    addInfoCommand,
    addConvertCommand,
    addOptionsCommand,
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Resonote turns Commodore 64 SID tunes into Standard MIDI Files "
        "and SID register dumps.",
        "resonote"};
    app.set_version_flag("--version", "resonote " RESONOTE_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);
    // Every message on stderr begins with the program's name.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "resonote: " + std::string(e.what()) + "\nresonote: run with --help for more information\n";
    });

    int exitStatus = exitSuccess;
    for (const CommandRegistration add : kCommands) {
        add(app, exitStatus);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return exitUsage;
    }
    return exitStatus;
}
