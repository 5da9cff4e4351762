#pragma once

#include "app/app_handle.h"
#include "app/arguments.h"
#include "app/command_table.h"
#include "app/halvenor_state.h"
#include "app/result.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tovrelin {

// A command's success: JSON, or (for the one command that answers a file)
// a raw byte body.
struct CommandOutput {
    CommandOutput(Json value)
        : json(std::move(value))
    {
    }
    static CommandOutput raw(Bytes body)
    {
        CommandOutput output(nullptr);
        output.bytes = std::move(body);
        return output;
    }

    // A rejection with a plain text in place of an error record, for the
    // command whose contract answers its one failure that way.
    static CommandOutput rejected_with_text(std::string text)
    {
        CommandOutput output(nullptr);
        output.rejection_text = std::move(text);
        return output;
    }

    Json json;
    std::optional<Bytes> bytes;
    std::optional<std::string> rejection_text;
};

using CommandResult = Result<CommandOutput>;

struct CommandContext {
    Arguments const& args;
    HalvenorState& state;
    AppHandle& app;
    std::string_view window;
};

using CommandBody = std::function<CommandResult(CommandContext&)>;

// The bodies of the 76 commands. Every command starts with an answer saying
// its feature is not available yet; each feature replaces the bodies it owns
// when it registers.
class CommandRegistry {
public:
    CommandRegistry();

    // Throws std::logic_error for a name outside the command table.
    void set(std::string_view name, CommandBody body);
    void set_record_reader(std::string_view record, RecordReader reader);
    // Runs on the thread a call of `name` arrives on, before the call waits
    // its turn on the serial command thread, so that it can reach work an
    // earlier call holds that thread for (a cancel during an engine run).
    // Must be quick and must not throw.
    void set_arrival_hook(std::string_view name, std::function<void()> hook);

    CommandBody const& body(CommandSpec const& spec) const;
    // Empty when the command has none.
    std::function<void()> const& arrival_hook(CommandSpec const& spec) const;
    RecordReaders const& record_readers() const { return m_readers; }

    // Commands still answering "not available yet", in table order.
    std::vector<std::string_view> unavailable_commands() const;

private:
    std::size_t index_of(std::string_view name) const;

    std::vector<CommandBody> m_bodies;
    std::vector<bool> m_available;
    std::vector<std::function<void()>> m_arrival_hooks;
    RecordReaders m_readers;
};

}
