#pragma once

#include "app/app_error.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tovrelin {

// A value or an AppError. Expected failures travel as values; propagate with
// an early return: `if (!r) return r.error();`.
template<typename T, typename E = AppError>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }
    // Lets a body return a value that converts to T (a Json for a
    // CommandOutput, say) without spelling the conversion out.
    template<typename U>
    requires(!std::is_same_v<std::decay_t<U>, Result> && !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, E> && std::is_convertible_v<U&&, T> && !std::is_convertible_v<U&&, E>)
        // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): the requires clause rules Result out; clang-tidy 14 does not read it
        Result(U&& value)
        : m_storage(std::in_place_index<0>, T(std::forward<U>(value)))
    {
    }

    bool has_value() const { return m_storage.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_storage); }
    T const& value() const& { return std::get<0>(m_storage); }
    T&& value() && { return std::get<0>(std::move(m_storage)); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

    E& error() & { return std::get<1>(m_storage); }
    E const& error() const& { return std::get<1>(m_storage); }
    E&& error() && { return std::get<1>(std::move(m_storage)); }

private:
    std::variant<T, E> m_storage;
};

template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error)
        : m_error(std::move(error))
    {
    }

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }

    E& error() & { return *m_error; }
    E const& error() const& { return *m_error; }
    E&& error() && { return std::move(*m_error); }

private:
    std::optional<E> m_error;
};

}
