// Converting many documents with LibreOffice headless for tests: one `soffice` start per batch
// (most of a small file's conversion is the start), a private profile folder per batch, and per
// input either the file written or why there is none.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace lo {

enum class Status {
    converted,      // `output` is the file LibreOffice wrote
    timed_out,      // the batch ran past its time-out before this file was (surely) written
    not_converted,  // LibreOffice wrote nothing for it: it could not open or convert it, or it crashed
    not_started,    // soffice could not be started (or the batch folder not made)
};

struct Converted {
    std::string input;   // as given
    std::string output;  // the converted file; "" unless status is converted
    Status status = Status::not_started;
    std::string why;  // for a failure message: what went wrong and LibreOffice's own words; "" when converted
};

// Converts `inputs` with the filter of `--convert-to` (e.g. "pdf", "odt" or
// "txt:Text (encoded):UTF8") into `out_dir` (made when missing), `batch_size` files per soffice
// start (0: all in one), each start killed after `timeout_seconds`. The output of an input is
// out_dir/<stem>.<extension of the filter>; inputs of the same stem (a/x.docx, b/x.docx) get
// <stem>~2, <stem>~3, … in the order given. Results are in the order of `inputs`.
std::vector<Converted> convert(const std::vector<std::string>& inputs, const std::string& filter,
                               const std::string& out_dir, int timeout_seconds, std::size_t batch_size = 20);

// The time-out of one batch of `files` files: a guard against a LibreOffice that hangs, never a
// measure of its speed (a start and a thesis take many times longer on a small machine that is
// busy with other work than on an idle one). Each file gets what the program allows one
// conversion of its own, and a batch never less than 300 s.
int time_limit(std::size_t files);

// "" when every input was converted; else one line per input that was not ("<input>: <why>").
std::string failures(const std::vector<Converted>& results);

}  // namespace lo
