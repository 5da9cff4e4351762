#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tovrelin {

enum class ArgKind {
    Text = 1,
    OptionalText,
    Flag,
    Int32,
    Float32,
    TextList,
    OptionalTextList,
    TextPairList,
    OptionalUint64,
    Record,
    // Context parameters: never read from the payload; they hold their place
    // in the decoding order.
    State,
    App,
};

enum class Placement {
    AtOnce = 1,   // on the serial command thread, answered before dispatch returns
    Task,         // on the worker pool
    BlockingTask, // on the blocking pool
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
    std::string_view record = {}; // record readers are named by the record type
};

struct CommandSpec {
    std::string_view name;
    std::span<ArgSpec const> args;
    Placement placement;
};

// The 76 commands of the program, in a fixed order.
std::span<CommandSpec const> command_table();

// Exact, case-sensitive match: by length, then bytes. Allocates nothing.
CommandSpec const* find_command(std::string_view name);

}
