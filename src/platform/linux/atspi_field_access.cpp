#include "platform/linux/atspi_field_access.h"

#include "platform/linux/atspi_queries.h"
#include "platform/linux/atspi_thread.h"
#include "platform/linux/owner_thread.h"

#include <chrono>
#include <functional>

namespace tovrelin::platform::linux_atspi {

namespace {

using namespace std::chrono_literals;

// What one operation may spend on calls to the application, its time in the
// queue included. A focus search makes about a dozen calls, a reading four.
constexpr auto focus_search_budget = 1500ms;
constexpr auto reading_budget = 800ms;
// The caller waits a little longer than the budget: an operation ends by
// itself when its budget is spent, and is abandoned when it has not.
constexpr auto wait_margin = 300ms;

// The FieldAccess seam over the accessibility thread: each call is one task
// on it, with a budget of its own.
class AtspiFieldAccess final : public FieldAccess {
public:
    std::optional<ElementDescription> focused_element(std::uint32_t process_id) override { return read_focused_element(process_id).element; }

    FocusReading read_focused_element(std::uint32_t process_id) override
    {
        auto answer = run<FocusReading>(focus_search_budget, [process_id](Session& s, CallBudget& b) { return s.focused_element(b, process_id); });
        return answer.value_or(FocusReading { FocusAnswer::NoAnswer, std::nullopt });
    }

    std::optional<ElementDescription> describe(ElementId const& element) override
    {
        return run<std::optional<ElementDescription>>(reading_budget, [element](Session& s, CallBudget& b) { return s.describe(b, element); }).value_or(std::nullopt);
    }

    std::optional<FieldTextReading> read_text(ElementId const& element) override
    {
        return run<std::optional<FieldTextReading>>(reading_budget, [element](Session& s, CallBudget& b) { return s.read_text(b, element); }).value_or(std::nullopt);
    }

    Result<void> select_range(ElementId const& element, std::size_t start, std::size_t end) override
    {
        auto answer = run<Result<void>>(reading_budget, [element, start, end](Session& s, CallBudget& b) { return s.select_range(b, element, start, end); });
        return answer ? *answer : unknown_error("L’accessibilité ne répond pas.");
    }

    Result<void> set_text(ElementId const& element, std::string const& text) override
    {
        auto answer = run<Result<void>>(reading_budget, [element, text](Session& s, CallBudget& b) { return s.set_text(b, element, text); });
        return answer ? *answer : unknown_error("L’accessibilité ne répond pas.");
    }

    std::vector<ElementDescription> ancestors(ElementId const& element, std::size_t limit) override
    {
        return run<std::vector<ElementDescription>>(reading_budget, [element, limit](Session& s, CallBudget& b) { return s.ancestors(b, element, limit); })
            .value_or(std::vector<ElementDescription> {});
    }

    std::optional<std::string> document_address(ElementId const& element) override
    {
        return run<std::optional<std::string>>(reading_budget, [element](Session& s, CallBudget& b) { return s.document_address(b, element); }).value_or(std::nullopt);
    }

private:
    // Runs `work` on the thread within `budget`; nothing when the bus is
    // unreachable or no answer came in time. A caller that stops waiting
    // abandons the work, whose calls then end at once: the thread is free
    // for the next operation instead of finishing one nobody waits for.
    template<typename T>
    std::optional<T> run(std::chrono::milliseconds budget, std::function<T(Session&, CallBudget&)> work)
    {
        auto calls = std::make_shared<CallBudget>(budget);
        auto answer = m_thread.call<std::optional<T>>([work = std::move(work), calls](AtspiConnection& connection) -> std::optional<T> {
            Session* session = connection.session();
            if (!session)
                return std::nullopt;
            return work(*session, *calls);
        },
            budget + wait_margin);
        if (!answer) {
            calls->abandon();
            return std::nullopt;
        }
        return std::move(*answer);
    }

    linux_owner::TypedOwnerThread<AtspiConnection> m_thread { { "tovrelin-atspi", "fields", "the accessibility thread" }, [] { return AtspiConnection::open(); } };
};

}

std::unique_ptr<FieldAccess> make_field_access() { return std::make_unique<AtspiFieldAccess>(); }

}
