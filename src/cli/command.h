// How the subcommands of `resonote` plug into the program.
//
// Each subcommand lives in its own file and defines one function of the
// CommandRegistration shape: it adds a CLI11 subcommand with its options to
// the application and arranges, in the subcommand's callback, for its work to
// run and its exit status to be stored. main.cpp lists the functions.
#pragma once

namespace CLI {
class App;
}

namespace resonote {

// Exit statuses shared by every subcommand.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // the command ran, but some input failed
inline constexpr int exitUsage = 2;    // bad command line

// Adds one subcommand to `app`; its callback writes the command's exit
// status to `exitStatus`.
using CommandRegistration = void (*)(CLI::App& app, int& exitStatus);

void addInfoCommand(CLI::App& app, int& exitStatus);
void addConvertCommand(CLI::App& app, int& exitStatus);
void addOptionsCommand(CLI::App& app, int& exitStatus);

}  // namespace resonote
