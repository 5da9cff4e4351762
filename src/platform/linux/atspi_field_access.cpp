#include "platform/linux/atspi_field_access.h"

#include "platform/linux/atspi_queries.h"
#include "platform/linux/atspi_thread.h"
#include "platform/linux/owner_thread.h"

#include <chrono>
#include <functional>

namespace tovrelin::platform::linux_atspi {

namespace {

using namespace std::chrono_literals;

// Callers wait at most this long for a whole operation.
constexpr auto call_wait = 3000ms;

// The FieldAccess seam over the accessibility thread: each call is one task
// on it.
class AtspiFieldAccess final : public FieldAccess {
public:
    std::optional<ElementDescription> focused_element(std::uint32_t process_id) override
    {
        return run<std::optional<ElementDescription>>([process_id](Session& s) { return s.focused_element(process_id); }).value_or(std::nullopt);
    }

    std::optional<ElementDescription> describe(ElementId const& element) override
    {
        return run<std::optional<ElementDescription>>([element](Session& s) { return s.describe(element); }).value_or(std::nullopt);
    }

    std::optional<FieldTextReading> read_text(ElementId const& element) override
    {
        return run<std::optional<FieldTextReading>>([element](Session& s) { return s.read_text(element); }).value_or(std::nullopt);
    }

    Result<void> select_range(ElementId const& element, std::size_t start, std::size_t end) override
    {
        auto answer = run<Result<void>>([element, start, end](Session& s) { return s.select_range(element, start, end); });
        return answer ? *answer : unknown_error("L’accessibilité ne répond pas.");
    }

    Result<void> set_text(ElementId const& element, std::string const& text) override
    {
        auto answer = run<Result<void>>([element, text](Session& s) { return s.set_text(element, text); });
        return answer ? *answer : unknown_error("L’accessibilité ne répond pas.");
    }

    std::vector<ElementDescription> ancestors(ElementId const& element, std::size_t limit) override
    {
        return run<std::vector<ElementDescription>>([element, limit](Session& s) { return s.ancestors(element, limit); }).value_or(std::vector<ElementDescription> {});
    }

    std::optional<std::string> document_address(ElementId const& element) override
    {
        return run<std::optional<std::string>>([element](Session& s) { return s.document_address(element); }).value_or(std::nullopt);
    }

private:
    // Runs `work` on the thread with the process's libatspi held; nothing
    // when the bus is unreachable or no answer came within `call_wait`.
    template<typename T>
    std::optional<T> run(std::function<T(Session&)> work)
    {
        auto answer = m_thread.call<std::optional<T>>([work = std::move(work)](AtspiConnection& connection) -> std::optional<T> {
            AtspiUse use;
            Session* session = connection.session();
            if (!session)
                return std::nullopt;
            return work(*session);
        }, call_wait);
        if (!answer)
            return std::nullopt;
        return std::move(*answer);
    }

    linux_owner::TypedOwnerThread<AtspiConnection> m_thread { { "tovrelin-atspi", "fields", "the accessibility thread" }, [] { return AtspiConnection::open(); } };
};

}

std::unique_ptr<FieldAccess> make_field_access() { return std::make_unique<AtspiFieldAccess>(); }

}
