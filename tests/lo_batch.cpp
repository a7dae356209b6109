/*
 * Converts many documents with as few soffice starts as the batch size allows and reports an
 * outcome for each input. convert() checks the inputs, gives each a unique output name and cuts
 * the list into batches; run_batch() starts soffice once per batch and then judges each job by
 * whether its output file exists. Both write into one results vector, sized up front and addressed
 * by input index, so results keep the order of the inputs even when some never become jobs.
 * failures() turns that vector into text for a test message.
 */
#include "tests/lo_batch.hpp"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>

#include "qorv_app/engine/engine.hpp"
#include "tests/proc_util.hpp"

namespace fs = std::filesystem;

namespace lo {

namespace {

// A file:// address of a local path, each byte outside the unreserved set percent-encoded.
std::string file_url(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // The unsigned type matters: a byte of a UTF-8 sequence such as 0xC3 must give the indexes 12
    // and 3, hence "%C3", while a signed char could give a negative index.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The last part of LibreOffice's words, enough to see why without flooding the test log.
std::string tail(const std::string& s) {
    const std::size_t keep = 2000;
    // The limit counts bytes of the original text; the ellipsis that marks a cut comes on top of
    // it.
    std::string t = s.size() > keep ? "…" + s.substr(s.size() - keep) : s;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t.empty() ? "(LibreOffice printed nothing)" : t;
}

struct Job {
    std::size_t index;   // into the inputs
    std::string source;  // absolute path of the input
    std::string stem;    // of the output, unique among all inputs
};

// A private folder for one batch: LibreOffice's profile and the links of renamed inputs.
std::string make_work_dir(const std::string& out_dir) {
    std::string tmpl = out_dir + "/.lo-batch-XXXXXX";
    // mkdtemp replaces the six X's in place, so tmpl holds the real folder name afterwards. An
    // empty return tells run_batch that there is no folder.
    if (!::mkdtemp(tmpl.data())) return "";
    return tmpl;
}

// Fills only the results entries its jobs point to. It relies on convert() having set them to
// not_converted, since the crash and exit-code branches below set just the reason.
void run_batch(const std::vector<Job>& jobs, const std::string& filter, const std::string& ext,
               const std::string& out_dir, int timeout_seconds, std::vector<Converted>& results) {
    const std::string work = make_work_dir(out_dir);
    if (work.empty()) {
        for (const Job& j : jobs) {
            results[j.index].status = Status::not_started;
            results[j.index].why = "the batch folder could not be made in " + out_dir;
        }
        return;
    }
    std::vector<std::string> argv = {"soffice",   "-env:UserInstallation=" + file_url(work + "/profile"),
                                     "--headless", "--norestore",
                                     "--convert-to", filter,
                                     "--outdir",   out_dir};
    std::error_code ec;
    for (const Job& j : jobs) {
        // Existence is the proof of success further down, so a leftover from an earlier run would
        // pass for a fresh conversion.
        fs::remove(out_dir + "/" + j.stem + "." + ext, ec);  // what this run writes, not an earlier one
        std::string arg = j.source;
        if (fs::path(j.source).stem().string() != j.stem) {
            // LibreOffice names its output after the name it is given: a link under the unique name.
            arg = work + "/in/" + j.stem + fs::path(j.source).extension().string();
            fs::create_directories(work + "/in", ec);
            fs::create_symlink(j.source, arg, ec);
            // Where a link can't be made, a copy under the same name serves as well.
            if (ec) fs::copy_file(j.source, arg, ec);
        }
        argv.push_back(arg);
    }
    const proc::Result res = proc::run(argv, timeout_seconds);
    // Outputs lie in out_dir, outside this folder, so they survive; for linked inputs only the
    // link is removed.
    fs::remove_all(work, ec);

    const std::string batch = "batch of " + std::to_string(jobs.size()) + " file(s)";
    if (!res.started) {
        for (const Job& j : jobs) {
            results[j.index].status = Status::not_started;
            results[j.index].why = "soffice could not be started (is LibreOffice installed?)";
        }
        return;
    }
    // A start that was killed or crashed may have left its last file half-written.
    const bool cut_short = res.timed_out || res.exit_code < 0;
    // The value jobs.size() means that no output was found. Jobs follow the order of the
    // arguments, so the highest index with an output is taken as the file in progress when soffice
    // was cut short. With three jobs, outputs for 0 and 1 and a time-out, 0 counts as converted, 1
    // is deleted and reported, and 2 is reported as not reached.
    std::size_t last_written = jobs.size();
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (fs::is_regular_file(out_dir + "/" + jobs[k].stem + "." + ext)) last_written = k;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        Converted& c = results[jobs[k].index];
        const std::string out = out_dir + "/" + jobs[k].stem + "." + ext;
        const bool written = fs::is_regular_file(out);
        if (written && !(cut_short && k == last_written)) {
            c.status = Status::converted;
            c.output = out;
            continue;
        }
        if (written) fs::remove(out, ec);
        if (res.timed_out) {
            c.status = Status::timed_out;
            c.why = "LibreOffice timed out: the " + batch + " ran past " + std::to_string(timeout_seconds) + " s " +
                    (written ? "while it was writing this one (its output may be incomplete)"
                             : "before this one was converted");
        } else if (res.exit_code < 0) {
            c.why = "LibreOffice crashed (ended by a signal) in the " + batch +
                    (written ? " while it was writing this one" : " before it converted this one");
        } else {
            c.why = "LibreOffice could not open or convert it (soffice exit code " + std::to_string(res.exit_code) +
                    ")";
        }
        c.why += "; soffice said:\n" + tail(res.output);
    }
}

}  // namespace

std::vector<Converted> convert(const std::vector<std::string>& inputs, const std::string& filter,
                               const std::string& out_dir, int timeout_seconds, std::size_t batch_size) {
    std::vector<Converted> results(inputs.size());
    if (inputs.empty()) return results;
    // "pdf:writer_pdf_Export" gives "pdf"; a filter without a colon is used whole.
    const std::string ext = filter.substr(0, filter.find(':'));
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    const std::string out_abs = fs::absolute(out_dir, ec).lexically_normal().string();

    std::vector<Job> jobs;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        results[i].input = inputs[i];
        results[i].status = Status::not_converted;
        // The path must be absolute because a relative link target would be resolved from the
        // link's own folder.
        const fs::path src = fs::absolute(inputs[i], ec).lexically_normal();
        if (!fs::is_regular_file(src, ec)) {
            results[i].why = "there is no such file";
            continue;
        }
        const std::string stem = src.stem().string();
        std::string name = stem;
        // Outputs share one folder, so a.doc and a.odt become "a" and "a~2". Generated names are
        // recorded too: a later input a~2.doc becomes "a~2~2".
        for (int n = 2; taken.count(name); ++n) name = stem + "~" + std::to_string(n);
        taken.insert(name);
        jobs.push_back({i, src.string(), name});
    }
    // Zero means one batch for everything. If no job is left either, the step is zero, but the
    // loop body is never entered.
    const std::size_t per = batch_size == 0 ? jobs.size() : batch_size;
    for (std::size_t from = 0; from < jobs.size(); from += per) {
        std::vector<Job> batch(jobs.begin() + static_cast<std::ptrdiff_t>(from),
                               jobs.begin() + static_cast<std::ptrdiff_t>(std::min(jobs.size(), from + per)));
        const auto start = std::chrono::steady_clock::now();
        run_batch(batch, filter, ext, out_abs, timeout_seconds, results);
        // What a batch takes, to set time-outs by.
        std::cout << "[lo batch] " << batch.size() << " file(s) to " << ext << " in "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s (limit "
                  << timeout_seconds << " s)" << std::endl;
    }
    return results;
}

int time_limit(std::size_t files) {
    // The floor of 300 seconds gives small batches room too; beyond it the limit grows with the
    // number of files.
    return std::max(300, qorv::engine::CONVERT_TIMEOUT_SECONDS * static_cast<int>(files));
}

// Returns an empty string exactly when every result is converted, otherwise one entry per failed
// input in input order.
std::string failures(const std::vector<Converted>& results) {
    std::string msg;
    for (const Converted& c : results)
        if (c.status != Status::converted) msg += c.input + ": " + c.why + "\n";
    return msg;
}

}  // namespace lo
