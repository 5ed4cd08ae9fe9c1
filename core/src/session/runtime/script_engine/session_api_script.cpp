/*
 * Supplies the JavaScript that gives user scripts their session API. The text takes the session
 * ops from core.ops and wraps them in small Session, Alias and Trigger objects that hold only an
 * id or a name, so each call on them goes straight to an op and no session state lives in the
 * script. Arguments for aliases and triggers are checked and normalised before an op sees them.
 * The last statement puts currentSession, sessions, send, sendRaw, echo, line, buffer and capture
 * on globalThis, so it must come after the consts it reads. A destructured op that core.ops lacks
 * comes out as undefined and fails only when called.
 */
#include "core/src/session/runtime/script_engine/session_api_script.hpp"

namespace quorle::core {

// The view points at a string literal, so it stays valid for the whole program and callers need
// not copy it. In the script, createTrigger first reduces its patterns to three arrays: /^a$/
// becomes patterns ["^a$"] with empty rawPatterns and antiPatterns, prompt false and enabled true.
// Only the source of a RegExp is passed on, not its flags. Antipatterns alone are refused, and so
// is a bare array, which has none of the three properties. createTriggers copies prompt and
// enabled only when defined, because the validation rejects a present key whose value is not a
// boolean.
std::string_view session_api_script() {
    // "use strict" must stay the first statement, or it stops being a directive. The script text
    // must never contain the closing sequence of this raw literal. The search helpers of line turn
    // UTF-16 positions into byte offsets: in "é go", "go" is found at index 2, "é " takes 3 bytes,
    // so the edit covers 3 to 5. Only the first occurrence is edited, and no match means no op
    // call. currentSession is a getter, so send, sendRaw and echo ask for the session at each
    // call. The globals are neither writable nor configurable, so user scripts cannot replace
    // these properties.
    return R"js("use strict";
const {
    op_quorle_get_current_session,
    op_quorle_get_session_character,
    op_quorle_get_sessions,
    op_quorle_create_simple_alias,
    op_quorle_create_javascript_function_alias,
    op_quorle_create_simple_trigger,
    op_quorle_create_javascript_function_trigger,
    op_quorle_set_alias_enabled,
    op_quorle_set_trigger_enabled,
    op_quorle_session_echo,
    op_quorle_session_reload,
    op_quorle_session_send,
    op_quorle_session_send_raw,
    op_quorle_insert,
    op_quorle_replace,
    op_quorle_highlight,
    op_quorle_remove,
    op_quorle_gag,
    op_quorle_get_current_line,
    op_quorle_get_current_line_number,
    op_quorle_line_insert,
    op_quorle_line_replace,
    op_quorle_line_highlight,
    op_quorle_line_remove,
    op_quorle_capture,
} = core.ops;

class Session {
    constructor(id) {
        this._id = id;
    }
    get id() {
        return this._id;
    }
    set id(value) {
        this._id = value;
    }
    echo(line) {
        op_quorle_session_echo(this.id, line);
    }
    send(line) {
        op_quorle_session_send(this.id, line);
    }
    sendRaw(line) {
        op_quorle_session_send_raw(this.id, line);
    }
    reload() {
        op_quorle_session_reload(this.id);
    }
    get character() {
        return op_quorle_get_session_character(this.id);
    }
    toString() {
        return `Session(${this.id})`;
    }
}

class Alias {
    constructor(name) {
        this.name = name;
    }
    set enabled(value) {
        op_quorle_set_alias_enabled(this.name, value);
    }
}

class Trigger {
    constructor(name) {
        this.name = name;
    }
    set enabled(value) {
        op_quorle_set_trigger_enabled(this.name, value);
    }
}

// The ops refuse longer arrays too, but a sparse array can claim 2^32 - 1 elements and walking it here first
// would hold the session for minutes: the length is looked at before anything reads the elements.
const kMaxArrayLength = 65536;
function shortArray(list) {
    if (Array.isArray(list) && list.length > kMaxArrayLength) {
        throw new TypeError(`expected an Array of at most ${kMaxArrayLength} elements`);
    }
    return list;
}

function createAlias(name, patterns, script) {
    if (typeof name !== "string" || !/^\w+$/.test(name)) {
        throw new TypeError(
            "Name must be a non-empty string using only alphanumeric characters and underscores.\n" +
            "            \n" +
            '            Usage: createAlias("myAlias", /^my pattern$/, "my script")\n' +
            "            \n" +
            `            You provided: "${name}"`);
    }
    const list = (Array.isArray(patterns) ? shortArray(patterns) : [patterns]).map(
        (pattern) => (pattern instanceof RegExp ? pattern.source : pattern));
    if (typeof script === "function") {
        op_quorle_create_javascript_function_alias(name, list, script);
    } else {
        op_quorle_create_simple_alias(name, list, script);
    }
    return new Alias(name);
}

function normalizePatterns(patterns) {
    const patternText = (pattern) => (pattern instanceof RegExp ? pattern.source : pattern);
    if (typeof patterns === "string" || patterns instanceof RegExp) {
        return { patterns: [patternText(patterns)], rawPatterns: [], antiPatterns: [] };
    }
    const list = (value) => shortArray(value || []).map(patternText);
    return {
        patterns: list(patterns.patterns),
        rawPatterns: list(patterns.rawPatterns),
        antiPatterns: list(patterns.antiPatterns),
    };
}

function validateCreateTriggerParams(name, patterns, script, options) {
    if (typeof name !== "string" || !/^\w+$/.test(name)) {
        throw new TypeError(
            "Name must be a non-empty string using only alphanumeric characters and underscores");
    }
    if (typeof options !== "object" || options === null) {
        throw new TypeError("Options must be an object");
    }
    if ("prompt" in options && typeof options.prompt !== "boolean") {
        throw new TypeError('Option "prompt" must be a boolean');
    }
    if ("enabled" in options && typeof options.enabled !== "boolean") {
        throw new TypeError('Option "enabled" must be a boolean');
    }
    const unexpectedOptions = Object.keys(options).filter((key) => key !== "prompt" && key !== "enabled");
    if (unexpectedOptions.length > 0) {
        throw new TypeError(`Unexpected option(s): ${unexpectedOptions.join(", ")}`);
    }
    if (typeof patterns !== "string" && !(patterns instanceof RegExp) &&
        (typeof patterns !== "object" || patterns === null)) {
        throw new TypeError("Patterns must be a string, RegExp, or an object with pattern properties");
    }
    if (typeof script !== "string" && typeof script !== "function") {
        throw new TypeError("Script must be a string or function");
    }
    const normalized = normalizePatterns(patterns);
    if (normalized.patterns.length === 0 && normalized.rawPatterns.length === 0) {
        throw new TypeError("At least one pattern or raw pattern must be provided");
    }
    return normalized;
}

function createTrigger(name, patterns, script, options = {}) {
    const { patterns: list, rawPatterns, antiPatterns } =
        validateCreateTriggerParams(name, patterns, script, options);
    const prompt = options.prompt === undefined ? false : options.prompt;
    const enabled = options.enabled === undefined ? true : options.enabled;
    if (typeof script === "function") {
        op_quorle_create_javascript_function_trigger(name, list, rawPatterns, antiPatterns, script, prompt,
                                                     enabled);
    } else {
        op_quorle_create_simple_trigger(name, list, rawPatterns, antiPatterns, script, prompt, enabled);
    }
    return new Trigger(name);
}

function createTriggers(triggers) {
    const created = {};
    for (const [name, definition] of Object.entries(triggers)) {
        const { script, patterns, rawPatterns, antiPatterns, prompt, enabled } = definition;
        const patternsObject = {};
        if (patterns) patternsObject.patterns = patterns;
        if (rawPatterns) patternsObject.rawPatterns = rawPatterns;
        if (antiPatterns) patternsObject.antiPatterns = antiPatterns;
        const options = {};
        if (prompt !== undefined) options.prompt = prompt;
        if (enabled !== undefined) options.enabled = enabled;
        created[name] = createTrigger(name, patternsObject, script, options);
    }
    return created;
}

const send = function send(line) {
    currentSession.send(line);
};
const sendRaw = function sendRaw(line) {
    currentSession.sendRaw(line);
};
const echo = function echo(line) {
    currentSession.echo(line);
};

// The line and buffer objects with the helpers that only they use, kept out of the shared global scope.
const [line, buffer] = (() => {
    // Offsets of line edits are UTF-8 byte offsets; an unpaired surrogate counts as the U+FFFD it becomes.
    function utf8Length(text) {
        let length = 0;
        for (let i = 0; i < text.length; i++) {
            const unit = text.charCodeAt(i);
            if (unit < 0x80) {
                length += 1;
            } else if (unit < 0x800) {
                length += 2;
            } else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length &&
                       text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {
                length += 4;
                i++;
            } else {
                length += 3;
            }
        }
        return length;
    }

    function findInCurrentLine(searched, edit) {
        const text = op_quorle_get_current_line();
        const needle = String(searched);
        const at = text.indexOf(needle);
        if (at < 0) return;
        const begin = utf8Length(text.slice(0, at));
        edit(begin, begin + utf8Length(needle));
    }

    // A falsy colour member selects the default colour.
    const colorOf = (value) => value || null;

    const line = {
        insert(text, begin, end = begin, options = {}) {
            op_quorle_insert(text, begin, end, colorOf(options.fg), colorOf(options.bg));
        },
        replaceAt(text, begin, end) {
            op_quorle_replace(text, begin, end);
        },
        highlightAt(begin, end, options = {}) {
            op_quorle_highlight(begin, end, colorOf(options.fg), colorOf(options.bg));
        },
        removeAt(begin, end) {
            op_quorle_remove(begin, end);
        },
        replace(oldStr, newStr) {
            findInCurrentLine(oldStr, (begin, end) => line.replaceAt(newStr, begin, end));
        },
        highlight(str, options = {}) {
            findInCurrentLine(str, (begin, end) => line.highlightAt(begin, end, options));
        },
        remove(str) {
            findInCurrentLine(str, (begin, end) => line.removeAt(begin, end));
        },
        gag() {
            op_quorle_gag();
        },
        get text() {
            return op_quorle_get_current_line();
        },
        get number() {
            return op_quorle_get_current_line_number();
        },
    };

    const buffer = {
        insert(line_number, text, begin, end = begin, options = {}) {
            op_quorle_line_insert(line_number, text, begin, end, colorOf(options.fg), colorOf(options.bg));
        },
        replaceAt(line_number, text, begin, end) {
            op_quorle_line_replace(line_number, text, begin, end);
        },
        highlightAt(line_number, begin, end, options = {}) {
            op_quorle_line_highlight(line_number, begin, end, colorOf(options.fg), colorOf(options.bg));
        },
        removeAt(line_number, begin, end) {
            op_quorle_line_remove(line_number, begin, end);
        },
    };
    return [line, buffer];
})();

Object.defineProperties(globalThis, {
    currentSession: {
        get() {
            return new Session(op_quorle_get_current_session());
        },
        enumerable: false,
        configurable: false,
    },
    sessions: {
        get() {
            return op_quorle_get_sessions().map((id) => new Session(id));
        },
        enumerable: false,
        configurable: false,
    },
    send: { value: send, writable: false, enumerable: false, configurable: false },
    sendRaw: { value: sendRaw, writable: false, enumerable: false, configurable: false },
    echo: { value: echo, writable: false, enumerable: false, configurable: false },
    line: { value: line, writable: false, enumerable: false, configurable: false },
    buffer: { value: buffer, writable: false, enumerable: false, configurable: false },
    capture: { value: op_quorle_capture, writable: false, enumerable: false, configurable: false },
});
)js";
}

}  // namespace quorle::core
