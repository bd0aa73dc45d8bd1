/*
 * Locates the process's log folder and makes the shared, size-limited log. An uncaught exception
 * is reported as one error entry with the exception's type, its message and the current call
 * stack. installUnexpectedErrorHandler routes std::terminate through terminateAfterReport, which
 * reports the current exception and then aborts.
 */
#include "Quorvel/App/ProcessLog.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <typeinfo>

#include "MacSim/Foundation.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr int deepestStack = 64;

// The demangler allocates with malloc, hence free. On failure the status is nonzero and the
// mangled name is returned unchanged.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? readable.get() : name;
}

// Captures at most 64 frames. The symbol names come back as one malloc'd block freed whole; a null
// block gives an empty stack.
std::vector<std::string> callStack() {
    void* frames[deepestStack];
    const int count = ::backtrace(frames, deepestStack);
    std::vector<std::string> symbols;
    std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, count), &std::free);
    for (int i = 0; names && i < count; ++i)
        symbols.emplace_back(names.get()[i]);
    return symbols;
}

// When terminate runs without an active exception, current_exception is null, so nothing is
// written before the abort.
[[noreturn]] void terminateAfterReport() {
    ProcessLog::reportUnexpectedError(std::current_exception());
    std::abort();
}

} // namespace

std::optional<fs::path> ProcessLog::folder() {
    auto library = macsim::userDirectory(macsim::SearchPathDirectory::libraryDirectory);
    if (!library)
        return std::nullopt;
    return *library / "Logs" / "Quorvel";
}

std::shared_ptr<FileLog> ProcessLog::make(const fs::path& folder) {
    return std::make_shared<FileLog>(folder, FileLog::defaultFileName, maxBytes);
}

std::string ProcessLog::unexpectedErrorText(const std::string& name, const std::optional<std::string>& reason,
                                            const std::vector<std::string>& stack) {
    // For example, name "std::runtime_error" with no reason and stack ["a", "b"] gives "Unexpected
    // error: std::runtime_error: no reason\na\nb".
    std::string text = "Unexpected error: " + name + ": " + reason.value_or("no reason") + "\n";
    for (std::size_t i = 0; i < stack.size(); ++i)
        text += (i == 0 ? "" : "\n") + stack[i];
    return text;
}

void ProcessLog::reportUnexpectedError(std::exception_ptr error) {
    if (!error)
        return;
    std::string name = "unknown exception";
    std::optional<std::string> reason;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        name = demangled(typeid(exception).name());
        reason = exception.what();
    } catch (...) {
        // An exception not derived from std::exception yields only its type name, read from the
        // exception currently being handled; the reason stays none.
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            name = demangled(type->name());
    }
    const auto where = folder();
    if (!where)
        return;
    // A fresh log on the same file, so the report depends on no log made earlier in the process.
    FileLog log(*where, FileLog::defaultFileName, maxBytes);
    log.error(unexpectedErrorText(name, reason, callStack()));
}

void ProcessLog::installUnexpectedErrorHandler() {
    std::set_terminate(terminateAfterReport);
}

} // namespace quorvel
