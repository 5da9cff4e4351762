/*
 * Holds, for each entry of the command table, one body, one availability flag and one optional
 * arrival hook. The three vectors are sized to the table and indexed by a spec's offset in it. The
 * constructor fills every slot with a body that answers feature_not_available. set replaces a body
 * and marks it available, while body and arrival_hook turn a spec pointer into the same index
 * without a name lookup. Record readers are kept apart, keyed by record type name.
 */
#include "app/command_registry.h"

#include <stdexcept>

namespace tovrelin {

CommandRegistry::CommandRegistry()
{
    auto table = command_table();
    m_bodies.reserve(table.size());
    for (CommandSpec const& spec : table) {
        std::string_view name = spec.name;
        // The captured view points into the constant table, so it outlives the registry; a body
        // that is never set keeps this answer.
        m_bodies.emplace_back([name](CommandContext&) -> CommandResult { return errors::feature_not_available(name); });
    }
    m_available.assign(table.size(), false);
    m_arrival_hooks.resize(table.size());
}

std::size_t CommandRegistry::index_of(std::string_view name) const
{
    CommandSpec const* spec = find_command(name);
    if (!spec)
        throw std::logic_error("no command named " + std::string(name));
    // find_command returns a pointer into command_table(), so the pointer difference is the slot
    // index and always in range.
    return static_cast<std::size_t>(spec - command_table().data());
}

void CommandRegistry::set(std::string_view name, CommandBody body)
{
    std::size_t index = index_of(name);
    m_bodies[index] = std::move(body);
    m_available[index] = true;
}

void CommandRegistry::set_record_reader(std::string_view record, RecordReader reader)
{
    // A second reader for the same record type replaces the first.
    m_readers.insert_or_assign(std::string(record), std::move(reader));
}

void CommandRegistry::set_arrival_hook(std::string_view name, std::function<void()> hook)
{
    m_arrival_hooks[index_of(name)] = std::move(hook);
}

std::function<void()> const& CommandRegistry::arrival_hook(CommandSpec const& spec) const
{
    // spec must be an element of command_table() itself, since a copy would give an offset
    // unrelated to the slot vectors.
    return m_arrival_hooks[static_cast<std::size_t>(&spec - command_table().data())];
}

CommandBody const& CommandRegistry::body(CommandSpec const& spec) const
{
    return m_bodies[static_cast<std::size_t>(&spec - command_table().data())];
}

std::vector<std::string_view> CommandRegistry::unavailable_commands() const
{
    std::vector<std::string_view> names;
    auto table = command_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!m_available[i])
            names.push_back(table[i].name);
    }
    return names;
}

}
