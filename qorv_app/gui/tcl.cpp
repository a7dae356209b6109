/*
 * Wraps reference-counted Tcl values, command callbacks and an interpreter in C++ types. C++ calls
 * go out through Interp::eval, which turns a failed command into a TclError; Tcl calls come in
 * through Interp::dispatch, which gives the stored callback a CallContext and turns its exception
 * into a Tcl error. Errors in event handlers end at the handler installed by the Interp
 * constructor, which passes them to the sink or standard error. Generated command, widget and
 * variable names draw on one counter per Interp.
 */
#include "qorv_app/gui/tcl.hpp"

#include <tk.h>

#include <iostream>
#include <mutex>

namespace qorv::gui::tcl {

// ---- Obj ----------------------------------------------------------------------------------

namespace {

Tcl_Obj* new_string(std::string_view s) {
    return Tcl_NewStringObj(s.data(), static_cast<int>(s.size()));
}

}  // namespace

// Tcl hands out new objects with a count of zero, so this increment makes the Obj their owner, and
// the destructor's decrement frees them if nothing else took a reference.
Obj::Obj(Tcl_Obj* o) : obj_(o) {
    if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(const char* s) : Obj(new_string(s ? std::string_view(s) : std::string_view())) {}
Obj::Obj(const std::string& s) : Obj(new_string(s)) {}
Obj::Obj(std::string_view s) : Obj(new_string(s)) {}
Obj::Obj(int v) : Obj(Tcl_NewWideIntObj(v)) {}
Obj::Obj(long v) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Obj::Obj(long long v) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Obj::Obj(unsigned v) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Obj::Obj(unsigned long v) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Obj::Obj(double v) : Obj(Tcl_NewDoubleObj(v)) {}
Obj::Obj(const std::vector<Obj>& items) {
    std::vector<Tcl_Obj*> raw;
    raw.reserve(items.size());
    // A Tcl list cannot hold a null pointer, so an empty Obj is replaced by a fresh empty object.
    for (const auto& i : items) raw.push_back(i.get() ? i.get() : Tcl_NewObj());
    obj_ = Tcl_NewListObj(static_cast<int>(raw.size()), raw.data());
    Tcl_IncrRefCount(obj_);
}
Obj::Obj(const Obj& other) : obj_(other.obj_) {
    if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
// The parameter is already a copy or a moved-in value; after the swap its destructor drops the old
// reference. Assigning an Obj to itself therefore works too.
Obj& Obj::operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
}
Obj::~Obj() {
    if (obj_) Tcl_DecrRefCount(obj_);
}
std::string Obj::str() const {
    if (!obj_) return {};
    int len = 0;
    const char* s = Tcl_GetStringFromObj(obj_, &len);
    return std::string(s, static_cast<std::size_t>(len));
}

Obj boolean(bool v) { return Obj(Tcl_NewBooleanObj(v ? 1 : 0)); }

// ---- CallContext --------------------------------------------------------------------------

std::string CallContext::arg(int i) const {
    if (i < 0 || i >= argc()) return {};
    return Obj(arg_obj(i)).str();
}

long long CallContext::arg_int(int i, long long fallback) const {
    if (i < 0 || i >= argc()) return fallback;
    Tcl_WideInt v = 0;
    // The null interpreter keeps a failed conversion from leaving an error message in the result.
    // Text such as "1e3" is no integer to Tcl but is a double, so the second attempt gives 1000;
    // "2.7" is cut to 2.
    if (Tcl_GetWideIntFromObj(nullptr, arg_obj(i), &v) != TCL_OK) {
        double d = 0;
        if (Tcl_GetDoubleFromObj(nullptr, arg_obj(i), &d) != TCL_OK) return fallback;
        // The bounds lie just inside the 64-bit range (about 9.22e18), since casting a double
        // beyond it is undefined. Written as a negated test, it also turns NaN away.
        if (!(d > -9.2e18 && d < 9.2e18)) return fallback;
        return static_cast<long long>(d);
    }
    return v;
}

double CallContext::arg_double(int i, double fallback) const {
    if (i < 0 || i >= argc()) return fallback;
    double d = 0;
    if (Tcl_GetDoubleFromObj(nullptr, arg_obj(i), &d) != TCL_OK) return fallback;
    return d;
}

// ---- Interp -------------------------------------------------------------------------------

struct Interp::CommandData {
    Interp* owner;
    Callback fn;
};

std::unique_ptr<Interp> Interp::create(bool with_tk) {
    static std::once_flag found;
    // Tcl wants this call before the first interpreter is made, and once per process is enough.
    std::call_once(found, [] { Tcl_FindExecutable(nullptr); });
    Tcl_Interp* raw = Tcl_CreateInterp();
    if (Tcl_Init(raw) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(raw);
        Tcl_DeleteInterp(raw);
        throw TclError("Tcl 初始化失败: " + msg);
    }
    if (with_tk && Tk_Init(raw) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(raw);
        Tcl_DeleteInterp(raw);
        throw TclError(msg);
    }
    // The constructor never takes ownership; setting owned_ here means that only interpreters made
    // by this function are deleted with their wrapper.
    auto ip = std::make_unique<Interp>(raw);
    ip->owned_ = true;
    return ip;
}

Interp::Interp(Tcl_Interp* ip) : ip_(ip) {
    // Background errors (a failing timer, binding or button command) go to standard error,
    // never to a dialog.
    command(
        [this](CallContext& c) {
            std::string msg = c.arg(0);
            std::string info;
            if (c.argc() > 1) {
                Tcl_Obj* v = nullptr;
                Tcl_Obj* key = new_string("-errorinfo");
                Tcl_IncrRefCount(key);
                if (Tcl_DictObjGet(nullptr, c.arg_obj(1), key, &v) == TCL_OK && v) info = Obj(v).str();
                Tcl_DecrRefCount(key);
            }
            report_background_error(info.empty() || info == msg ? msg : msg + "\n" + info);
        },
        "::qorv::bgerror");
    Tcl_Obj* words[] = {new_string("interp"), new_string("bgerror"), new_string(""),
                        new_string("::qorv::bgerror")};
    for (auto* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(ip_, 4, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
}

Interp::~Interp() {
    // Deleting the interpreter also deletes its commands, which frees their CommandData through
    // release.
    if (owned_ && ip_ && !Tcl_InterpDeleted(ip_)) Tcl_DeleteInterp(ip_);
}

Obj Interp::eval(const std::vector<Obj>& words) {
    std::vector<Tcl_Obj*> raw;
    raw.reserve(words.size());
    std::vector<Obj> keep;  // empty words become empty strings
    for (const auto& w : words) {
        if (w.get()) {
            raw.push_back(w.get());
        } else {
            keep.emplace_back("");
            // Growing `keep` moves the Obj holders, not the Tcl objects, so pointers already in
            // `raw` stay valid.
            raw.push_back(keep.back().get());
        }
    }
    int rc = Tcl_EvalObjv(ip_, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL);
    // Taken at once, since the next command replaces the interpreter's result.
    Obj result(Tcl_GetObjResult(ip_));
    if (rc != TCL_OK) throw TclError(result.str());
    return result;
}

bool Interp::try_eval(const std::vector<Obj>& words, std::string* error) {
    try {
        eval(words);
        return true;
    } catch (const TclError& e) {
        if (error) *error = e.what();
        return false;
    }
}

long long Interp::to_int(const Obj& o) {
    Tcl_WideInt v = 0;
    if (Tcl_GetWideIntFromObj(ip_, o.get(), &v) == TCL_OK) return v;
    double d = 0;
    if (Tcl_GetDoubleFromObj(ip_, o.get(), &d) == TCL_OK && d > -9.2e18 && d < 9.2e18)
        return static_cast<long long>(d);
    throw TclError("不是整数: " + o.str());
}

double Interp::to_double(const Obj& o) {
    double d = 0;
    if (Tcl_GetDoubleFromObj(ip_, o.get(), &d) != TCL_OK) throw TclError("不是数: " + o.str());
    return d;
}

bool Interp::to_bool(const Obj& o) {
    int b = 0;
    if (Tcl_GetBooleanFromObj(ip_, o.get(), &b) != TCL_OK) throw TclError("不是真假值: " + o.str());
    return b != 0;
}

std::vector<Obj> Interp::to_list(const Obj& o) {
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(ip_, o.get(), &n, &items) != TCL_OK)
        throw TclError(Tcl_GetStringResult(ip_));
    std::vector<Obj> out;
    out.reserve(static_cast<std::size_t>(n));
    // The array belongs to the list object; each Obj takes its own reference, so the elements can
    // outlive the list.
    for (int i = 0; i < n; ++i) out.emplace_back(items[i]);
    return out;
}

// C++ exceptions must not travel through Tcl's C frames, so both handlers turn them into TCL_ERROR
// with a message as the result.
int Interp::dispatch(ClientData cd, Tcl_Interp* raw, int objc, Tcl_Obj* const objv[]) {
    auto* data = static_cast<CommandData*>(cd);
    CallContext ctx(*data->owner, objc, objv);
    try {
        data->fn(ctx);
    } catch (const std::exception& e) {
        Tcl_SetObjResult(raw, new_string(e.what()));
        return TCL_ERROR;
    } catch (...) {
        Tcl_SetObjResult(raw, new_string("unknown C++ exception"));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(raw, ctx.result().get() ? ctx.result().get() : Tcl_NewObj());
    return TCL_OK;
}

void Interp::release(ClientData cd) { delete static_cast<CommandData*>(cd); }

std::string Interp::command(Callback fn, std::string name) {
    if (name.empty()) name = "::qorv::cb" + std::to_string(++next_id_);
    // Tcl holds this from Tcl_CreateObjCommand on and frees it through release when the command is
    // deleted, replaced by one of the same name, or lost with its interpreter.
    auto* data = new CommandData{this, std::move(fn)};
    // The ::qorv namespace must exist before a command is made in it.
    Tcl_Obj* ns[] = {new_string("namespace"), new_string("eval"), new_string("::qorv"),
                     new_string("")};
    for (auto* w : ns) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(ip_, 4, ns, TCL_EVAL_GLOBAL);
    for (auto* w : ns) Tcl_DecrRefCount(w);
    Tcl_CreateObjCommand(ip_, name.c_str(), &Interp::dispatch, data, &Interp::release);
    return name;
}

std::string Interp::action(std::function<void()> fn, std::string name) {
    return command([fn = std::move(fn)](CallContext&) { fn(); }, std::move(name));
}

void Interp::delete_command(const std::string& name) { Tcl_DeleteCommand(ip_, name.c_str()); }

void Interp::delete_command_later(const std::string& name) {
    // "catch": the command may be gone by then (its interpreter or namespace deleted).
    Obj rename(std::vector<Obj>{"rename", name, ""});
    // The nested list keeps the name one word through both evaluations, by `after` and by `catch`.
    // A failure to schedule is ignored, as try_eval does not throw TclError.
    try_eval({"after", "idle", Obj(std::vector<Obj>{"catch", rename}).str()});
}

std::string Interp::script(const std::string& cmd, const std::vector<std::string>& fields) {
    std::vector<Obj> words;
    words.emplace_back(cmd);
    for (const auto& f : fields) words.emplace_back(f);
    return Obj(words).str();
}

void Interp::bind(const std::string& tag, const std::string& event, const std::string& cmd,
                  const std::vector<std::string>& fields, bool add) {
    std::string s = script(cmd, fields);
    // Tk reads a leading plus as a request to append; without it the old script is replaced.
    if (add) s = "+" + s;
    call("bind", tag, event, s);
}

std::string Interp::child_path(const std::string& parent, const std::string& prefix) {
    // A child of the root is ".w5", not "..w5", so "." counts as an empty base.
    std::string base = parent == "." ? std::string() : parent;
    for (;;) {
        std::string p = base + "." + prefix + std::to_string(++next_id_);
        // Other code may already have used the path, so the counter goes on until Tk reports one
        // free. This needs Tk, because winfo is its command.
        if (str("winfo", "exists", p) == "0") return p;
    }
}

std::string Interp::unique_name(const std::string& prefix) {
    return "::qorv::" + prefix + std::to_string(++next_id_);
}

void Interp::set_var(const std::string& name, const Obj& value) {
    if (!Tcl_SetVar2Ex(ip_, name.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw TclError(Tcl_GetStringResult(ip_));
}

std::string Interp::get_var(const std::string& name) {
    Tcl_Obj* o = Tcl_GetVar2Ex(ip_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!o) throw TclError(Tcl_GetStringResult(ip_));
    return Obj(o).str();
}

// This runs all pending events, so callbacks, even the one now running, may be entered again
// before it returns.
void Interp::update() { call("update"); }
void Interp::update_idletasks() { call("update", "idletasks"); }

void Interp::set_background_error_sink(std::function<void(const std::string&)> sink) {
    bg_sink_ = std::move(sink);
}

void Interp::report_background_error(const std::string& message) {
    // With a sink set, nothing goes to standard error; setting an empty function brings the
    // default back.
    if (bg_sink_) {
        bg_sink_(message);
        return;
    }
    std::cerr << "[后台错误] " << message << "\n";
}

}  // namespace qorv::gui::tcl
