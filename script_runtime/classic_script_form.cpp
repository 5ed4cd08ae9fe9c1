#include "script_runtime/classic_script_form.hpp"

#include <algorithm>

#include "script_runtime/js_text_scanner.hpp"

namespace quorle::script {
namespace {

using js_text::is_identifier_byte;

enum class Token {
    None,   // the start of the text
    Value,  // a name, number, string, template, regex, `)` or `]`: an expression may have ended
    Word,   // an operator word
    OpenBrace,
    CloseBrace,
    Semicolon,
    Other,  // any other punctuator
};

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<std::string> function_names() {
        while (skip_blanks() < text_.size()) step();
        return names_;
    }

  private:
    std::size_t skip_blanks() {
        const js_text::Blanks blanks = js_text::skip_blanks(text_, at_);
        at_ = blanks.end;
        newline_ = blanks.newline;
        return at_;
    }

    // Whether a statement may start here, going by the token before.
    [[nodiscard]] bool at_statement_start() const {
        switch (last_) {
            case Token::None:
            case Token::Semicolon:
            case Token::CloseBrace:
                return true;
            case Token::Value:
                return newline_;
            default:
                return false;
        }
    }

    void step() {
        const char c = text_[at_];
        if (c == '\'' || c == '"') {
            at_ = js_text::skip_string(text_, at_).end;
            last_ = Token::Value;
        } else if (c == '`') {
            ++at_;
            skip_template();
        } else if (c == '/') {
            if (last_ == Token::Value) {
                ++at_;
                last_ = Token::Other;
            } else {
                at_ = js_text::skip_regex(text_, at_).end;
                last_ = Token::Value;
            }
        } else if (is_identifier_byte(static_cast<unsigned char>(c)) || js_text::starts_number(text_, at_)) {
            read_word();
        } else {
            punctuator(c);
        }
    }

    void read_word() {
        const bool statement_start = at_statement_start();
        const std::size_t begin = at_;
        at_ = js_text::word_end(text_, at_);
        const std::string_view word = text_.substr(begin, at_ - begin);
        const bool after_async = previous_word_ == "async" && previous_word_started_statement_ && !newline_;
        previous_word_started_statement_ = statement_start;
        previous_word_ = word;
        if (word == "function" && depth_.empty() && (statement_start || after_async)) {
            read_function_name();
            return;
        }
        last_ = js_text::is_operator_word(word) ? Token::Word : Token::Value;
    }

    void read_function_name() {
        if (skip_blanks() < text_.size() && text_[at_] == '*') {
            ++at_;
            skip_blanks();
        }
        const std::size_t begin = at_;
        while (at_ < text_.size() && is_identifier_byte(static_cast<unsigned char>(text_[at_]))) ++at_;
        std::string name(text_.substr(begin, at_ - begin));
        // Escaped names are left out: the form would have to spell them the same way.
        if (!name.empty() && name.find('\\') == std::string::npos &&
            std::find(names_.begin(), names_.end(), name) == names_.end()) {
            names_.push_back(std::move(name));
        }
        last_ = Token::Value;
        previous_word_ = {};
    }

    void punctuator(char c) {
        ++at_;
        previous_word_ = {};
        switch (c) {
            case '(':
            case '[':
                depth_.push_back(c);
                last_ = Token::Other;
                break;
            case '{':
                depth_.push_back(c);
                last_ = Token::OpenBrace;
                break;
            case ')':
            case ']':
                if (!depth_.empty()) depth_.pop_back();
                last_ = Token::Value;
                break;
            case '}':
                if (!depth_.empty() && depth_.back() == '$') {
                    depth_.pop_back();
                    skip_template();
                    return;
                }
                if (!depth_.empty()) depth_.pop_back();
                last_ = Token::CloseBrace;
                break;
            case ';':
                last_ = Token::Semicolon;
                break;
            default:
                last_ = Token::Other;
                break;
        }
    }

    // From inside a template literal to its end, or into a substitution, which `}` leaves again.
    void skip_template() {
        const js_text::TemplatePart part = js_text::skip_template_part(text_, at_);
        at_ = part.end;
        if (part.stop == js_text::TemplatePart::Stop::Substitution) {
            depth_.push_back('$');
            last_ = Token::OpenBrace;
        } else {
            last_ = Token::Value;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool newline_ = false;
    Token last_ = Token::None;
    std::string_view previous_word_;
    bool previous_word_started_statement_ = false;
    std::vector<std::string> names_;
    // Open brackets: '(', '[', '{', and '$' for a template substitution.
    std::string depth_;
};

}  // namespace

std::vector<std::string> top_level_function_names(std::string_view source) {
    return Scanner(source).function_names();
}

std::string per_run_text(std::string_view source, bool strict) {
    std::string text;
    text.reserve(source.size() + 64);
    if (strict) text += "'use strict';";
    text += '{';
    // A name the reading took wrongly refers to nothing here, or to a binding not yet initialised; the catch
    // keeps that from failing the run. `void` keeps the line's completion value undefined.
    for (const std::string& name : top_level_function_names(source)) {
        text += "try{void(this.";
        text += name;
        text += '=';
        text += name;
        text += ")}catch{}";
    }
    text += '\n';
    text += source;
    // On a line of its own: the source may end in a line comment.
    text += "\n}";
    return text;
}

}  // namespace quorle::script
