// Declares the running of a call on the program's main thread, for the platform calls that are
// allowed only there. The caller waits until the call has run.

#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

// Running a call on the program's main thread, for the platform calls allowed there only.

// Runs procedure(record) on the main thread and returns when it has run; on the main thread
// itself it is a direct call. The procedure's result travels in the record.
void RunOnMainThread(long (*procedure)(void*), void* record);

// A call record: the procedure, its arguments and room for its result, with the adapter that
// unpacks it on the main thread.
template <class R, class... P>
struct GMainThreadCall {
    R result{};
    R (*procedure)(P...);
    std::tuple<P...> arguments;

    static long Adapter(void* record)
    {
        auto* call = static_cast<GMainThreadCall*>(record);
        call->result = std::apply(call->procedure, call->arguments);
        return 0;
    }
};

template <class... P>
struct GMainThreadCall<void, P...> {
    void (*procedure)(P...);
    std::tuple<P...> arguments;

    static long Adapter(void* record)
    {
        auto* call = static_cast<GMainThreadCall*>(record);
        std::apply(call->procedure, call->arguments);
        return 0;
    }
};

// Fills a record, runs it on the main thread and returns the procedure's result.
template <class R, class... P, class... A>
R GCallOnMainThread(R (*procedure)(P...), A&&... arguments)
{
    using Call = GMainThreadCall<R, P...>;
    std::tuple<P...> packed(std::forward<A>(arguments)...);
    if constexpr (std::is_void_v<R>) {
        Call call{procedure, std::move(packed)};
        RunOnMainThread(&Call::Adapter, &call);
    } else {
        Call call{R{}, procedure, std::move(packed)};
        RunOnMainThread(&Call::Adapter, &call);
        return std::move(call.result);
    }
}
