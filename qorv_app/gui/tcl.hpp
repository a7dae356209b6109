// A thin C++ layer over the Tcl C API. Every command is built as a list of Tcl objects and run
// with Tcl_EvalObjv, so that a word such as a path or a profile value holding braces,
// brackets, quotes or "$" always stays one word of text and is never parsed as script.
//
// The interpreter and every widget belong to the thread that created the interpreter (the
// main thread, which runs the event loop). Nothing here may be called from another thread.
#pragma once
#include <tcl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qorv::gui::tcl {

// A failed Tcl command; what() is the interpreter's result (the error message).
struct TclError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An owned reference to a Tcl object (reference count held while the Obj lives).
class Obj {
public:
    Obj() = default;
    // Adopts a new reference to `o` (increments its count); nullptr stays empty.
    explicit Obj(Tcl_Obj* o);
    Obj(const char* s);
    Obj(const std::string& s);
    Obj(std::string_view s);
    Obj(int v);
    Obj(long v);
    Obj(long long v);
    Obj(unsigned v);
    Obj(unsigned long v);
    Obj(double v);
    // A list of the given objects.
    Obj(const std::vector<Obj>& items);
    Obj(const Obj& other);
    Obj(Obj&& other) noexcept;
    Obj& operator=(Obj other) noexcept;
    ~Obj();

    Tcl_Obj* get() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }
    // The string form (UTF-8); empty for an empty Obj.
    std::string str() const;

private:
    Tcl_Obj* obj_ = nullptr;
};

// A list object from any words: list("-pady", list(24, 2)).
template <typename... Args>
Obj list(Args&&... args) {
    return Obj(std::vector<Obj>{Obj(std::forward<Args>(args))...});
}
// A Tcl boolean (an Obj(bool) would be ambiguous with the integer forms).
Obj boolean(bool v);

class Interp;

// What a C++ command callback sees: its words (the command name excluded) and the place for
// its result.
class CallContext {
public:
    CallContext(Interp& ip, int objc, Tcl_Obj* const objv[]) : ip_(ip), objc_(objc), objv_(objv) {}
    Interp& interp() { return ip_; }
    // Number of arguments after the command name.
    int argc() const { return objc_ - 1; }
    Tcl_Obj* arg_obj(int i) const { return objv_[i + 1]; }
    std::string arg(int i) const;
    // The argument as an integer / double; `fallback` when missing or not numeric.
    long long arg_int(int i, long long fallback = 0) const;
    double arg_double(int i, double fallback = 0.0) const;
    void set_result(const Obj& o) { result_ = o; }
    const Obj& result() const { return result_; }

private:
    Interp& ip_;
    int objc_;
    Tcl_Obj* const* objv_;
    Obj result_;
};

using Callback = std::function<void(CallContext&)>;

class Interp {
public:
    // Creates a new interpreter with Tcl initialised; with `with_tk` also Tk (which opens the
    // display named by DISPLAY). Throws TclError with Tcl's message on failure. Installs a
    // background-error handler that writes to standard error.
    static std::unique_ptr<Interp> create(bool with_tk = true);
    // Wraps an existing interpreter (not owned; not deleted).
    explicit Interp(Tcl_Interp* ip);
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* raw() const { return ip_; }

    // Runs one command given as its words; returns the result. Throws TclError.
    Obj eval(const std::vector<Obj>& words);
    template <typename... Args>
    Obj call(Args&&... args) {
        return eval(std::vector<Obj>{Obj(std::forward<Args>(args))...});
    }
    // Like call, but returns the result as text.
    template <typename... Args>
    std::string str(Args&&... args) {
        return call(std::forward<Args>(args)...).str();
    }
    // Like call, but the result as an integer / double (throws TclError when not numeric).
    template <typename... Args>
    long long integer(Args&&... args) {
        return to_int(call(std::forward<Args>(args)...));
    }
    template <typename... Args>
    double real(Args&&... args) {
        return to_double(call(std::forward<Args>(args)...));
    }
    // Runs the command and reports failure as false (the message in *error when given).
    bool try_eval(const std::vector<Obj>& words, std::string* error = nullptr);

    long long to_int(const Obj& o);
    double to_double(const Obj& o);
    bool to_bool(const Obj& o);
    std::vector<Obj> to_list(const Obj& o);

    // Registers a Tcl command that runs `fn`; returns its fully qualified name. Without a
    // name, a fresh one "::qorv::cb<N>" is made. An exception thrown by `fn` becomes a Tcl
    // error with its message (and thus, in an event handler, a background error).
    std::string command(Callback fn, std::string name = {});
    // The same for a callback without arguments or result.
    std::string action(std::function<void()> fn, std::string name = {});
    // Removes a command made by `command`/`action` (its callback is released). Never from
    // inside that command itself: use delete_command_later there.
    void delete_command(const std::string& name);
    // Removes the command once the event loop is idle (safe from inside the command).
    void delete_command_later(const std::string& name);

    // A script text for `bind`, `after` and widget options such as -command, built as a
    // list (so each word stays one word): the command name followed by event fields such as
    // "%W" or "%D", which Tk substitutes.
    static std::string script(const std::string& cmd, const std::vector<std::string>& fields = {});
    // bind TAG EVENT SCRIPT; with `add` the script is added ("+") to those already bound.
    void bind(const std::string& tag, const std::string& event, const std::string& cmd,
              const std::vector<std::string>& fields = {}, bool add = false);

    // A new unused widget path under `parent` ("." for the root): parent.<prefix><N>.
    std::string child_path(const std::string& parent, const std::string& prefix = "w");

    // A fresh fully qualified name in the ::qorv namespace, such as "::qorv::var12", for a
    // widget variable (the namespace exists once any command was made).
    std::string unique_name(const std::string& prefix);

    // Global variables.
    void set_var(const std::string& name, const Obj& value);
    std::string get_var(const std::string& name);

    // Processes pending events (update / update idletasks).
    void update();
    void update_idletasks();

    // Where a background error is reported; standard error by default. Tests replace it.
    void set_background_error_sink(std::function<void(const std::string&)> sink);
    void report_background_error(const std::string& message);

private:
    struct CommandData;
    static int dispatch(ClientData cd, Tcl_Interp* raw, int objc, Tcl_Obj* const objv[]);
    static void release(ClientData cd);

    Tcl_Interp* ip_ = nullptr;
    bool owned_ = false;
    std::uint64_t next_id_ = 0;
    std::function<void(const std::string&)> bg_sink_;
};

}  // namespace qorv::gui::tcl
