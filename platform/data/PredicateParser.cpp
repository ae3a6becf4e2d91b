/*
 * Turns a predicate format text and its arguments into a Predicate tree by recursive descent. The
 * lexer keeps one lookahead token in token_, with pos_ just past it. Grammar methods test that
 * token, call advance to consume it, and descend from OR through AND and NOT to single
 * comparisons. Specifiers take arguments left to right through nextArg_, and run checks at the end
 * that all of them were used. Only the first error is recorded, with the current token's offset,
 * and each method then returns null so the parse unwinds.
 */
#include "platform/data/PredicateParser.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace platform {

namespace {

// Only the field for its kind is filled. Position is the offset of the first character after
// skipped whitespace, which error messages report. Specifier text leaves out the '%'.
struct Token {
  enum class Kind { End, Identifier, EscapedIdentifier, String, Integer, Real, Specifier, Punct };
  Kind kind = Kind::End;
  std::string text;  // identifier, string contents, punctuation, specifier ("@", "K", "ld"...)
  int64_t integer = 0;
  double real = 0;
  size_t position = 0;
};

// Case-insensitive ASCII match for keywords and literal words, so "and" and "AND" are equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view text, const std::vector<Value>& args, DataError* error)
      : text_(text), args_(args), error_(error) {}

  // Besides parsing, run requires that no text is left over and that every argument was used. For
  // example, "a == %@" with two arguments fails with "2 arguments given, 1 used", reported without
  // an offset.
  Predicate::Ptr run() {
    if (!advance()) return nullptr;
    Predicate::Ptr p = parseOr();
    if (!p) return nullptr;
    if (token_.kind != Token::Kind::End) return fail("unexpected text");
    if (nextArg_ != args_.size()) {
      return fail(fmt::format("{} arguments given, {} used", args_.size(), nextArg_), false);
    }
    return p;
  }

 private:
  // ---- tokens ----
  bool advance() {
    // At the end of the text an End token is produced and pos_ stays put, so further calls keep
    // returning End.
    size_t i = pos_;
    while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i]))) ++i;
    token_ = Token{};
    token_.position = i;
    if (i >= text_.size()) {
      pos_ = i;
      return true;
    }
    char c = text_[i];
    if (c == '\'' || c == '"') return lexString(i);
    if (c == '%') return lexSpecifier(i);
    // A '-' or '.' starts a number only before a digit (or, after '-', before a '.'). So "-.5" is
    // a number, while a lone '-' is an unexpected character.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && i + 1 < text_.size() &&
         (std::isdigit(static_cast<unsigned char>(text_[i + 1])) || text_[i + 1] == '.')) ||
        (c == '.' && i + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i + 1])))) {
      return lexNumber(i);
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') return lexIdentifier(i);
    // Two-character operators are tried first so "<=" is not lexed as "<" followed by "=". The
    // spellings "=<" and "=>" are accepted too.
    static const char* const kTwo[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||"};
    for (const char* two : kTwo) {
      if (text_.substr(i, 2) == two) {
        token_.kind = Token::Kind::Punct;
        token_.text.assign(two, 2);
        pos_ = i + 2;
        return true;
      }
    }
    if (std::string_view("()={}<>,![]").find(c) != std::string_view::npos) {
      token_.kind = Token::Kind::Punct;
      token_.text = std::string(1, c);
      pos_ = i + 1;
      return true;
    }
    pos_ = i;
    return failBool(fmt::format("unexpected character '{}'", c));
  }

  // The backslash escapes \n, \t, \r and \0 become control characters, and any other escaped
  // character stands for itself. The contents never go through specifier substitution, so '%@'
  // stays two characters.
  bool lexString(size_t i) {
    char quote = text_[i++];
    std::string out;
    while (i < text_.size() && text_[i] != quote) {
      char c = text_[i++];
      if (c == '\\') {
        if (i >= text_.size()) break;
        char e = text_[i++];
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'r':
            out += '\r';
            break;
          case '0':
            out += '\0';
            break;
          default:
            out += e;
            break;  // \' \" \\ and anything else stand for themselves
        }
      } else {
        out += c;
      }
    }
    // Running off the end of the text, including after a final lone backslash, is an unterminated
    // string.
    if (i >= text_.size()) {
      pos_ = token_.position;
      return failBool("unterminated string");
    }
    token_.kind = Token::Kind::String;
    token_.text = std::move(out);
    pos_ = i + 1;
    return true;
  }

  // Collects any l, h or q modifiers and then one conversion character, so "%lld" gives "lld".
  // Only the listed spellings are accepted.
  bool lexSpecifier(size_t i) {
    size_t start = i++;
    std::string specifier;
    while (i < text_.size() && (text_[i] == 'l' || text_[i] == 'h' || text_[i] == 'q')) specifier += text_[i++];
    if (i >= text_.size()) {
      pos_ = start;
      return failBool("incomplete format specifier");
    }
    specifier += text_[i++];
    static const char* const kKnown[] = {"@",   "K", "d",  "i",   "ld", "li", "lld", "lli", "qd", "hd", "hi",
                                         "hhd", "u", "lu", "llu", "qu", "hu", "f",   "lf",  "g",  "e"};
    bool known = false;
    for (const char* k : kKnown) known = known || specifier == k;
    if (!known) {
      pos_ = start;
      return failBool(fmt::format("unsupported format specifier %{}", specifier));
    }
    token_.kind = Token::Kind::Specifier;
    token_.text = specifier;
    pos_ = i;
    return true;
  }

  // Reads a decimal or hex number with an optional '-'. A decimal point or an exponent makes it
  // Real; otherwise it is an Integer that must fit int64_t.
  bool lexNumber(size_t i) {
    size_t start = i;
    if (text_[i] == '-') ++i;
    bool real = false;
    bool hex = false;
    if (text_.substr(i, 2) == "0x" || text_.substr(i, 2) == "0X") {
      hex = true;
      i += 2;
      while (i < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[i]))) ++i;
    } else {
      while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
      if (i < text_.size() && text_[i] == '.') {
        real = true;
        ++i;
        while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
      }
      // An exponent is taken only when digits follow its optional sign. Otherwise the 'e' is left
      // in place, and the check below rejects "5e".
      if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
        size_t j = i + 1;
        if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
        if (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) {
          real = true;
          i = j;
          while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
        }
      }
    }
    std::string number(text_.substr(start, i - start));
    pos_ = i;
    // A number running straight into a letter or '_' ("12abc", "0x1g") is an error, not a number
    // followed by a key.
    if (i < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[i])) || text_[i] == '_')) {
      pos_ = start;
      return failBool("malformed number");
    }
    if (real) {
      token_.kind = Token::Kind::Real;
      token_.real = std::strtod(number.c_str(), nullptr);
      return true;
    }
    token_.kind = Token::Kind::Integer;
    // The magnitude is parsed unsigned so the most negative value fits: 2^63 is allowed only with
    // a minus sign. "0x" without digits leaves nothing to parse and is reported as out of range.
    bool negative = number[0] == '-';
    std::string_view digits(number);
    if (negative) digits.remove_prefix(1);
    if (hex) digits.remove_prefix(2);
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
    if (ec != std::errc() || end != digits.data() + digits.size() ||
        magnitude > (negative ? 9223372036854775808ull : 9223372036854775807ull)) {
      pos_ = start;
      return failBool("integer out of range");
    }
    // Negating in unsigned arithmetic avoids signed overflow. For "-5", 0 - 5 wraps to 2^64 - 5,
    // which converts to -5, and 2^63 converts to the minimum int64_t.
    token_.integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }

  // After the first character, letters, digits, '_', '.' and '@' continue a key, so "address.city"
  // is one token. A leading '#' is dropped and marks the token as escaped; keyword and
  // literal-word checks never match escaped tokens.
  bool lexIdentifier(size_t i) {
    bool escaped = text_[i] == '#';
    if (escaped) ++i;
    size_t start = i;
    while (i < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[i])) || text_[i] == '_' ||
                                text_[i] == '.' || text_[i] == '@')) {
      ++i;
    }
    if (i == start) {
      pos_ = start;
      return failBool("'#' must be followed by a key");
    }
    token_.kind = escaped ? Token::Kind::EscapedIdentifier : Token::Kind::Identifier;
    token_.text = std::string(text_.substr(start, i - start));
    pos_ = i;
    return true;
  }

  bool isKeyword(std::string_view word) const {
    return token_.kind == Token::Kind::Identifier && equalsIgnoringCase(token_.text, word);
  }
  bool isPunct(std::string_view p) const { return token_.kind == Token::Kind::Punct && token_.text == p; }

  // ---- grammar ----
  Predicate::Ptr parseOr() {
    // OR binds loosest because its operands come from parseAnd, so "a == 1 OR b == 2 AND c == 3"
    // becomes OR(a == 1, AND(b == 2, c == 3)). A chain becomes one flat OrPredicate, and a single
    // operand is returned unwrapped.
    std::vector<Predicate::Ptr> parts;
    Predicate::Ptr first = parseAnd();
    if (!first) return nullptr;
    parts.push_back(first);
    while (isKeyword("OR") || isPunct("||")) {
      if (!advance()) return nullptr;
      Predicate::Ptr next = parseAnd();
      if (!next) return nullptr;
      parts.push_back(next);
    }
    return parts.size() == 1 ? parts[0] : Predicate::orPredicate(std::move(parts));
  }

  Predicate::Ptr parseAnd() {
    std::vector<Predicate::Ptr> parts;
    Predicate::Ptr first = parseNot();
    if (!first) return nullptr;
    parts.push_back(first);
    while (isKeyword("AND") || isPunct("&&")) {
      if (!advance()) return nullptr;
      Predicate::Ptr next = parseNot();
      if (!next) return nullptr;
      parts.push_back(next);
    }
    return parts.size() == 1 ? parts[0] : Predicate::andPredicate(std::move(parts));
  }

  Predicate::Ptr parseNot() {
    // Each nesting level passes through this check, whether by NOT or by a parenthesis
    // (parsePrimary calls parseOr, which comes back here). So depth_ caps recursion at 100 levels,
    // and the guard gives the level back when the call returns.
    if (++depth_ > 100) return fail("predicate nested too deeply");
    struct Depth {
      int& d;
      ~Depth() { --d; }
    } guard{depth_};
    // NOT applies only to the next NOT or primary, so "NOT a == 1 AND b == 2" negates only the
    // first comparison.
    if (isKeyword("NOT") || isPunct("!")) {
      if (!advance()) return nullptr;
      Predicate::Ptr inner = parseNot();
      if (!inner) return nullptr;
      return Predicate::notPredicate(inner);
    }
    return parsePrimary();
  }

  Predicate::Ptr parsePrimary() {
    if (isPunct("(")) {
      if (!advance()) return nullptr;
      Predicate::Ptr inner = parseOr();
      if (!inner) return nullptr;
      if (!isPunct(")")) return fail("')' expected");
      if (!advance()) return nullptr;
      return inner;
    }
    if (isKeyword("TRUEPREDICATE")) {
      if (!advance()) return nullptr;
      return Predicate::truePredicate();
    }
    if (isKeyword("FALSEPREDICATE")) {
      if (!advance()) return nullptr;
      return Predicate::falsePredicate();
    }
    return parseComparison();
  }

  // Reads the left operand, the operator, optional [options] and the right operand, as in "name
  // BEGINSWITH[cd] %@". An unknown operator is reported before it is consumed, so the offset is
  // its own.
  Predicate::Ptr parseComparison() {
    std::optional<Expression> left = parseExpression();
    if (!left) return nullptr;
    Predicate::Operator op;
    if (isPunct("==") || isPunct("=")) {
      op = Predicate::Operator::EqualTo;
    } else if (isPunct("!=") || isPunct("<>")) {
      op = Predicate::Operator::NotEqualTo;
    } else if (isPunct("<")) {
      op = Predicate::Operator::LessThan;
    } else if (isPunct("<=") || isPunct("=<")) {
      op = Predicate::Operator::LessThanOrEqualTo;
    } else if (isPunct(">")) {
      op = Predicate::Operator::GreaterThan;
    } else if (isPunct(">=") || isPunct("=>")) {
      op = Predicate::Operator::GreaterThanOrEqualTo;
    } else if (isKeyword("IN")) {
      op = Predicate::Operator::In;
    } else if (isKeyword("BEGINSWITH")) {
      op = Predicate::Operator::BeginsWith;
    } else if (isKeyword("ENDSWITH")) {
      op = Predicate::Operator::EndsWith;
    } else if (isKeyword("CONTAINS")) {
      op = Predicate::Operator::Contains;
    } else if (isKeyword("BETWEEN")) {
      op = Predicate::Operator::Between;
    } else if (token_.kind == Token::Kind::End) {
      return fail("comparison operator expected");
    } else {
      return fail(fmt::format("unsupported operator \"{}\"", token_.text));
    }
    if (!advance()) return nullptr;
    unsigned options = 0;
    // The bracket contents lex as one identifier, so "[cd]" is the word "cd". Each letter must be
    // c or d, in either case.
    if (isPunct("[")) {
      if (!advance()) return nullptr;
      if (token_.kind != Token::Kind::Identifier) return fail("comparison options expected");
      for (char c : token_.text) {
        if (c == 'c' || c == 'C') {
          options |= Predicate::CaseInsensitive;
        } else if (c == 'd' || c == 'D') {
          options |= Predicate::DiacriticInsensitive;
        } else {
          return fail(fmt::format("unsupported comparison option '{}'", c));
        }
      }
      if (!advance()) return nullptr;
      if (!isPunct("]")) return fail("']' expected");
      if (!advance()) return nullptr;
    }
    std::optional<Expression> right = parseExpression();
    if (!right) return nullptr;
    return Predicate::comparison(std::move(*left), op, std::move(*right), options);
  }

  std::optional<Expression> parseExpression() {
    Token t = token_;
    switch (t.kind) {
      case Token::Kind::End:
        failBool("value or key expected");
        return std::nullopt;
      case Token::Kind::String:
        if (!advance()) return std::nullopt;
        return Expression::constant(Value(t.text));
      case Token::Kind::Integer:
        if (!advance()) return std::nullopt;
        return Expression::constant(Value(t.integer));
      case Token::Kind::Real:
        if (!advance()) return std::nullopt;
        return Expression::constant(Value(t.real));
      case Token::Kind::EscapedIdentifier:
        if (!advance()) return std::nullopt;
        return Expression::keyPath(t.text);
      case Token::Kind::Identifier: {
        if (!advance()) return std::nullopt;
        // Literal words are checked in any case before keys. An escaped "#nil" never reaches here
        // and stays a key.
        if (equalsIgnoringCase(t.text, "nil") || equalsIgnoringCase(t.text, "NULL"))
          return Expression::constant(Value());
        if (equalsIgnoringCase(t.text, "TRUE") || equalsIgnoringCase(t.text, "YES"))
          return Expression::constant(Value(true));
        if (equalsIgnoringCase(t.text, "FALSE") || equalsIgnoringCase(t.text, "NO"))
          return Expression::constant(Value(false));
        if (equalsIgnoringCase(t.text, "SELF")) return Expression::self();
        // Reserved words are refused as keys, so "a == AND" is an error rather than a key named
        // AND. "#AND" names such a key.
        static const char* const kReserved[] = {
            "AND",     "OR",  "NOT", "IN",   "BEGINSWITH", "ENDSWITH", "CONTAINS",      "BETWEEN",       "LIKE",
            "MATCHES", "ANY", "ALL", "SOME", "NONE",       "SUBQUERY", "TRUEPREDICATE", "FALSEPREDICATE"};
        for (const char* r : kReserved) {
          if (equalsIgnoringCase(t.text, r)) {
            // advance has already moved on, so token_ is restored to make the offset point at the
            // reserved word.
            token_ = t;
            failBool(fmt::format("reserved word \"{}\" where a key or value belongs", t.text));
            return std::nullopt;
          }
        }
        return Expression::keyPath(t.text);
      }
      case Token::Kind::Specifier: {
        std::optional<Expression> e = argumentExpression(t);
        if (!e || !advance()) return std::nullopt;
        return e;
      }
      case Token::Kind::Punct:
        if (t.text == "{") return parseAggregate();
        failBool(fmt::format("unexpected \"{}\"", t.text));
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Elements must be constants, which includes %@ arguments and nested braces but not keys or
  // SELF. "{}" is an empty array, while "{1,}" fails because no element follows the comma.
  std::optional<Expression> parseAggregate() {
    if (!advance()) return std::nullopt;
    Value::Array items;
    if (!isPunct("}")) {
      for (;;) {
        std::optional<Expression> e = parseExpression();
        if (!e) return std::nullopt;
        if (e->kind() != Expression::Kind::Constant) {
          failBool("only values may stand in { }");
          return std::nullopt;
        }
        items.push_back(e->constantValue());
        if (isPunct(",")) {
          if (!advance()) return std::nullopt;
          continue;
        }
        break;
      }
    }
    if (!isPunct("}")) {
      failBool("'}' expected");
      return std::nullopt;
    }
    if (!advance()) return std::nullopt;
    return Expression::constant(Value(std::move(items)));
  }

  // %@ keeps the argument as it is. %K needs a non-empty string and makes it a key path. Numeric
  // specifiers accept numbers or booleans and narrow them to the width they name.
  std::optional<Expression> argumentExpression(const Token& t) {
    if (nextArg_ >= args_.size()) {
      failBool(fmt::format("missing argument for %{}", t.text));
      return std::nullopt;
    }
    size_t index = nextArg_++;
    const Value& arg = args_[index];
    const std::string& s = t.text;
    if (s == "@") return Expression::constant(arg);
    if (s == "K") {
      if (!arg.isString() || arg.string().empty()) {
        failBool(fmt::format("argument {} for %K is not a key", index + 1));
        return std::nullopt;
      }
      return Expression::keyPath(arg.string());
    }
    if (!arg.isNumber() && !arg.isBool()) {
      failBool(fmt::format("argument {} for %{} is not a number", index + 1, s));
      return std::nullopt;
    }
    // Any l or q means 64 bits, hh means 8 bits and a single h means 16 bits, with truncation. For
    // example, %hd with 70000 yields 4464, and %hhd with 300 yields 44.
    char conversion = s.back();
    if (conversion == 'f' || conversion == 'g' || conversion == 'e')
      return Expression::constant(Value(arg.doubleValue()));
    bool wide = s.find('l') != std::string::npos || s.find('q') != std::string::npos;
    bool half = s.find('h') != std::string::npos;
    bool byte = s.find("hh") != std::string::npos;
    if (conversion == 'u') {
      if (wide) return Expression::constant(Value(arg.uint64Value()));
      if (half) return Expression::constant(Value(static_cast<uint16_t>(arg.uint64Value())));
      return Expression::constant(Value(arg.unsignedIntValue()));
    }
    if (wide) return Expression::constant(Value(arg.int64Value()));
    if (byte) return Expression::constant(Value(static_cast<int8_t>(arg.int64Value())));
    if (half) return Expression::constant(Value(static_cast<int16_t>(arg.int64Value())));
    return Expression::constant(Value(arg.intValue()));
  }

  // ---- errors ----
  bool failBool(const std::string& message, bool withPosition = true) {
    // The first failure wins, so an outer caller's more general message cannot replace the
    // specific one.
    if (!failed_) {
      failed_ = true;
      setDataError(error_, DataErrorCode::InvalidRequest,
                   withPosition ? fmt::format("predicate format: {} at offset {}", message, token_.position)
                                : fmt::format("predicate format: {}", message));
    }
    return false;
  }
  Predicate::Ptr fail(const std::string& message, bool withPosition = true) {
    failBool(message, withPosition);
    return nullptr;
  }

  std::string_view text_;
  // This is the caller's vector, read in place; it must outlive the parser.
  const std::vector<Value>& args_;
  DataError* error_;
  size_t pos_ = 0;
  size_t nextArg_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  Token token_;
};

}  // namespace

Predicate::Ptr PredicateParser::parse(std::string_view format, const std::vector<Value>& arguments, DataError* error) {
  return Parser(format, arguments, error).run();
}

}  // namespace platform
