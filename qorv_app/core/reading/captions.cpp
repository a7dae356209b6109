// The body flow and the captions and notes of tables and figures. A paragraph is marked
// only when its place next to a table or image and its wording agree.
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/reading/structure.hpp"
#include "qorv_app/core/reading/tables.hpp"

namespace qorv::reading {

const CaptionTarget TABLE_CAPTION{"table", "table_caption"};
const CaptionTarget FIGURE_CAPTION{"figure", "figure_caption"};
const CaptionTarget TABLE_NOTE{"table_note", "table_note"};
const CaptionTarget FIGURE_NOTE{"figure_note", "figure_note"};

namespace detail {

BodyFlow body_flow(Element& root) {
    BodyFlow flow;
    Element* body = root.find(wn::body);
    if (body == nullptr) return flow;
    flow.reserve(body->size());
    for (const auto& c : body->children()) {
        const char* kind = c->tag == wn::p ? "p" : c->tag == wn::tbl ? "tbl" : "other";
        flow.push_back({kind, c.get()});
    }
    return flow;
}

bool is_table_caption_text(std::string_view text) {
    const std::string t = text::strip(text);
    return !t.empty() && rx::test(detail::CAP_TABLE_RE, t);
}

bool is_figure_caption_text(std::string_view text) {
    const std::string t = text::strip(text);
    return !t.empty() && rx::test(detail::CAP_FIGURE_RE, t);
}

std::optional<CaptionTarget> classify_after_caption(std::string_view text, bool is_table) {
    const std::string t = text::strip(text);
    if (t.empty()) return std::nullopt;
    if (is_table) {
        if (rx::match(detail::EN_TBL_START_RE, t) || text::starts_with(t, "续表") || text::starts_with(t, "续 表"))
            return TABLE_CAPTION;
    } else if (rx::match(detail::EN_FIG_START_RE, t)) {
        return FIGURE_CAPTION;
    }
    for (const std::string& kw : detail::NOTE_KEYWORDS) {
        if (text::contains(t, kw)) return is_table ? TABLE_NOTE : FIGURE_NOTE;
    }
    return std::nullopt;
}

}  // namespace detail

namespace {

// A non-empty paragraph found next to a position of the body flow.
struct Neighbour {
    Element* element = nullptr;
    std::string text;
    std::size_t position = 0;
};

}  // namespace

namespace detail {

CaptionTargetMap caption_targets(Element& root) {
    CaptionTargetMap targets;
    const BodyFlow flow = detail::body_flow(root);
    const std::size_t n = flow.size();

    auto probe = [&](std::size_t j) -> std::optional<Neighbour> {
        if (flow[j].kind != "p") return std::nullopt;
        std::string t = text::strip(detail::text_of(*flow[j].element));
        if (t.empty()) return std::nullopt;
        return Neighbour{flow[j].element, std::move(t), j};
    };
    auto next_nonempty_p = [&](std::size_t start) -> std::optional<Neighbour> {
        for (std::size_t j = start + 1; j < n; ++j)
            if (auto nb = probe(j)) return nb;
        return std::nullopt;
    };
    auto prev_nonempty_p = [&](std::size_t start) -> std::optional<Neighbour> {
        for (std::size_t j = start; j-- > 0;)
            if (auto nb = probe(j)) return nb;
        return std::nullopt;
    };

    for (std::size_t j = 0; j < n; ++j) {
        const BodyFlowItem& item = flow[j];
        if (item.kind == "tbl") {
            if (auto before = prev_nonempty_p(j); before && detail::is_table_caption_text(before->text))
                targets[before->element] = TABLE_CAPTION;
            if (auto after = next_nonempty_p(j)) {
                if (auto c = detail::classify_after_caption(after->text, /*is_table=*/true)) targets[after->element] = *c;
            }
        } else if (item.kind == "p" && detail::has_image(item.element)) {
            auto cap = next_nonempty_p(j);
            if (!cap || !detail::is_figure_caption_text(cap->text)) continue;
            targets[cap->element] = FIGURE_CAPTION;
            if (auto after = next_nonempty_p(cap->position)) {
                if (auto c = detail::classify_after_caption(after->text, /*is_table=*/false)) targets[after->element] = *c;
            }
        }
    }
    return targets;
}

}  // namespace detail

}  // namespace qorv::reading
