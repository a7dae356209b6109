#include "tests/schema_lint.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/gui/values/wizard.hpp"
#include "tests/file_util.hpp"
#include "tests/proc_util.hpp"

namespace fs = std::filesystem;
using namespace qorv;

namespace schema {

namespace {

const std::string MCE_STRIP = QORV_SCHEMA_DIR "/mce_strip.py";

// One interpreter strips many files with the shared tool's own function; a file it cannot
// strip gets "<out>.failed" holding why.
const char* const STRIP_MANY =
    "import importlib.util, sys\n"
    "spec = importlib.util.spec_from_file_location('mce_strip', sys.argv[1])\n"
    "m = importlib.util.module_from_spec(spec)\n"
    "spec.loader.exec_module(m)\n"
    "a = sys.argv[2:]\n"
    "for i in range(0, len(a), 2):\n"
    "    try:\n"
    "        m.main(a[i], a[i + 1])\n"
    "    except Exception as e:\n"
    "        open(a[i + 1] + '.failed', 'w').write(repr(e))\n";

// The message of one line of xmllint about `file`, or nothing when the line is not about it.
std::optional<std::string> message_about(const std::string& line, const std::string& file) {
    if (line == file + " fails to validate") return "fails to validate";
    if (!text::starts_with(line, file + ":")) return std::nullopt;
    std::size_t at = file.size() + 1;
    std::size_t digits = at;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > at && digits < line.size() && line[digits] == ':') {
        at = digits + 1;
        if (at < line.size() && line[at] == ' ') ++at;
    }
    return line.substr(at);
}

}  // namespace

unsigned cores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

Batch::Batch(std::string work_dir) : dir_(std::move(work_dir)) { fs::create_directories(dir_); }

std::size_t Batch::add(const std::string& data, const std::string& xsd, bool strip) {
    const std::string key = gui::wizard::sha1_hex(data) + (strip ? "+" : "-") + xsd;
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    Item item;
    item.raw = dir_ + "/" + std::to_string(items_.size()) + ".xml";
    item.xsd = xsd;
    item.strip = strip;
    testfile::spit(item.raw, data);
    items_.push_back(std::move(item));
    index_.emplace(key, items_.size() - 1);
    return items_.size() - 1;
}

std::size_t Batch::add_part(const std::string& docx, const std::string& part, const std::string& xsd, bool strip) {
    std::optional<std::string> data = zipio::Archive(docx).read(part);
    if (data) return add(*data, xsd, strip);
    if (missing_ == static_cast<std::size_t>(-1)) {
        Item item;
        item.done = true;
        item.messages.insert("(no such part)");
        items_.push_back(std::move(item));
        missing_ = items_.size() - 1;
    }
    return missing_;
}

const Messages& Batch::messages(std::size_t handle) const { return items_.at(handle).messages; }

std::size_t Batch::validated() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) n += items_[i].done && i != missing_;
    return n;
}

std::string Batch::run(int timeout_seconds) {
    const proc::Budget budget(timeout_seconds);
    // Chunks of one schema each, balanced by size, about as many as there are cores.
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].done) pending.push_back(i);
    std::vector<std::uintmax_t> size(items_.size(), 0);
    for (std::size_t i : pending) size[i] = fs::file_size(items_[i].raw);
    std::sort(pending.begin(), pending.end(), [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    const unsigned n_cores = cores();
    std::vector<std::vector<std::size_t>> chunks;
    std::vector<std::string> schemas;
    for (std::size_t i : pending)
        if (std::find(schemas.begin(), schemas.end(), items_[i].xsd) == schemas.end()) schemas.push_back(items_[i].xsd);
    for (const std::string& xsd : schemas) {
        std::vector<std::size_t> mine;
        for (std::size_t i : pending)
            if (items_[i].xsd == xsd) mine.push_back(i);
        std::vector<std::vector<std::size_t>> part(std::min<std::size_t>(n_cores, mine.size()));
        std::vector<std::uintmax_t> load(part.size(), 0);
        for (std::size_t i : mine) {
            const std::size_t k = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
            part[k].push_back(i);
            load[k] += size[i] + 1;
        }
        chunks.insert(chunks.end(), part.begin(), part.end());
    }

    std::mutex mu;
    std::string problems;
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mu);
        problems += what + "\n";
    };
    auto validate = [&](const std::vector<std::size_t>& chunk) {
        // Each item's file to validate: its bytes, or their stripped form.
        std::vector<std::string> file(chunk.size());
        std::vector<std::string> strip_args = {"python3", "-c", STRIP_MANY, MCE_STRIP};
        for (std::size_t k = 0; k < chunk.size(); ++k) {
            const Item& it = items_[chunk[k]];
            file[k] = it.strip ? it.raw.substr(0, it.raw.size() - 4) + ".s.xml" : it.raw;
            if (it.strip) {
                strip_args.push_back(it.raw);
                strip_args.push_back(file[k]);
            }
        }
        if (strip_args.size() > 4) {
            const proc::Result r = proc::run(strip_args, budget.left());
            if (!r.started || r.timed_out || r.exit_code != 0) {
                note("mce_strip did not run to its end" + std::string(r.timed_out ? " (timed out)" : "") + ":\n" +
                     r.output);
                return;
            }
        }
        std::vector<std::string> argv = {"xmllint", "--nonet", "--noout", "--schema", items_[chunk.front()].xsd};
        std::vector<std::size_t> linted;
        for (std::size_t k = 0; k < chunk.size(); ++k) {
            Item& it = items_[chunk[k]];
            if (it.strip && fs::exists(file[k] + ".failed")) {
                it.messages.insert("mce_strip failed: " + testfile::slurp(file[k] + ".failed"));
                it.done = true;
                continue;
            }
            argv.push_back(file[k]);
            linted.push_back(k);
        }
        if (linted.empty()) return;
        const proc::Result r = proc::run(argv, budget.left());
        if (!r.started || r.timed_out) {
            note(std::string("xmllint ") + (r.started ? "timed out" : "could not be started") + "\n" + r.output);
            return;
        }
        const auto lines = text::splitlines(r.output);
        for (std::size_t k : linted) {
            Item& it = items_[chunk[k]];
            bool heard = false;
            for (const auto& line : lines) {
                if (line == file[k] + " validates") heard = true;
                if (auto m = message_about(line, file[k])) {
                    it.messages.insert(*m);
                    heard = true;
                }
            }
            if (!heard) {
                note("xmllint said nothing about " + file[k] + " (exit code " + std::to_string(r.exit_code) + "):\n" +
                     r.output);
                continue;
            }
            it.done = true;
        }
    };
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::min<std::size_t>(n_cores, chunks.size()); ++w)
        workers.emplace_back([&] {
            for (std::size_t c; (c = next++) < chunks.size();) validate(chunks[c]);
        });
    for (auto& t : workers) t.join();
    return problems;
}

std::vector<std::string> new_messages(const Messages& source, const Messages& copy) {
    std::vector<std::string> out;
    for (auto it = copy.begin(); it != copy.end(); it = copy.upper_bound(*it)) {
        const std::size_t extra = copy.count(*it) - std::min(copy.count(*it), source.count(*it));
        for (std::size_t k = 0; k < extra; ++k) out.push_back(*it);
    }
    return out;
}

std::vector<std::string> new_kinds(const Messages& source, const Messages& copy) {
    std::vector<std::string> out;
    for (auto it = copy.begin(); it != copy.end(); it = copy.upper_bound(*it))
        if (!source.count(*it)) out.push_back(*it);
    return out;
}

}  // namespace schema
