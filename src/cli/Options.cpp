/*
 * Turns the command line's arguments into an Options object and a ParsedOptions that says whether
 * to run, what to print or why the call is refused. ParseOptions registers the options with CLI11,
 * lets it parse, then checks the collected texts itself, so that ranges, word choices and
 * dependencies between options get messages in the user's language. The helpers signal a bad value
 * by throwing Fault, which ParseOptions catches beside the library's own exceptions and turns into
 * exit code 2. The caller's Options is filled along the way, so after a fault it may hold part of
 * the values.
 */
#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <map>
#include <sstream>

#include "selection/Kakaku.h"

namespace lumbrevia::cli {

namespace {

// A fault in the options: the message is the line the user reads.
struct Fault {
    std::string message;
};

// A whole number in min..max, written as digits with an optional sign and nothing else.
int wholeNumber(const std::string& option, const std::string& text, long min, long max)
{
    // INT32_MAX as max stands for no upper limit, so the message then gives only the lower bound.
    // The limits must fit an int, because the checked value is cast to one at the end.
    const std::string range = max == INT32_MAX ? std::to_string(min) + " 以上の整数"
                                               : std::to_string(min) + " から " + std::to_string(max) + " の整数";
    long v = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    // A lone "+" leaves an empty range, which from_chars reports as invalid.
    if (begin != end && *begin == '+') ++begin;
    const auto [at, ec] = std::from_chars(begin, end, v);
    // A number too long for a long still has all its digits consumed, so it passes this test and
    // is reported below as out of range rather than as no integer. Text left over, as in "12a",
    // stops before the end and fails here.
    if (text.empty() || at != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw Fault{"オプション " + option + ": '" + text + "' は整数ではありません (" + range + ")."};
    // With --wane, whose limits are -5 and 15, the text "16" parses to 16, exceeds max and is
    // refused with the range "-5 から 15 の整数".
    if (ec == std::errc::result_out_of_range || v < min || v > max)
        throw Fault{"オプション " + option + ": " + text + " は範囲外です (" + range + ")."};
    return static_cast<int>(v);
}

// A decimal number as the shape-correction panel takes it.
bool decimal(const std::string& text)
{
    // strtod skips leading white space by itself, so blanks have to be refused beforehand.
    if (text.empty() || text.find_first_of(" \t") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    (void)v;
    // The whole text must be consumed. strtod also reads hexadecimal numbers, infinities and NaN,
    // so the letters those need are refused: "0x10" and "nan" fail while "1e3" passes.
    return end == text.c_str() + text.size() && text.find_first_of("xXpPnNiI") == std::string::npos;
}

// Splits the text at commas into exactly eight numbers and returns them as the strings typed, not
// converted. One flag gathers the possible faults, so a wrong count and a bad item give the same
// message.
std::array<std::string, 8> correction(const std::string& text)
{
    std::array<std::string, 8> out;
    std::stringstream in(text);
    std::string item;
    std::size_t n = 0;
    // getline yields no empty item after a final comma, so "1,2,3,4,5,6,7,8," would otherwise
    // count as eight good items. An empty item in the middle is caught by decimal instead.
    bool sound = !text.empty() && text.back() != ',';
    while (sound && std::getline(in, item, ',')) {
        // The count is tested before the store, so a ninth item ends the loop instead of being
        // written past the array.
        if (n >= out.size() || !decimal(item)) sound = false;
        else out[n++] = item;
    }
    if (!sound || n != out.size())
        throw Fault{"オプション --correction: '" + text +
                    "' は 8 個の数をコンマで区切ったものではありません (SX,SY,MX,MY,SS,MS,MZ,MR)."};
    return out;
}

// Splits at the first 'x': "1600x1131" gives 1600 and 1131, while a second 'x' stays in the height
// text and fails there as no integer.
void pictureSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    const std::string fault = "オプション --png-size: '" + text + "' は 幅x高さ の画素数ではありません (例 1600x1131, 各 16 から 20000).";
    if (x == std::string::npos) throw Fault{fault};
    try {
        width = wholeNumber("--png-size", text.substr(0, x), 16, 20000);
        height = wholeNumber("--png-size", text.substr(x + 1), 16, 20000);
    } catch (const Fault&) {
        // The fault from wholeNumber speaks of one number only, so it is replaced by one that
        // shows the whole text and the expected form.
        throw Fault{fault};
    }
}

// The option a message of the option library names ("--priority: ..."), or empty.
std::string optionNamed(const std::string& what)
{
    const std::size_t colon = what.find(':');
    // Only a message that starts with a dash is taken to name an option; otherwise a colon further
    // on could pass off ordinary words as one.
    if (colon == std::string::npos || what.compare(0, 1, "-") != 0) return std::string();
    return what.substr(0, colon);
}

// The option library's own faults in the user's words.
std::string libraryFault(const CLI::ParseError& e)
{
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::size_t colon = what.find(": ");
        // Only the part after the first ": " is kept, which drops the library's English lead-in
        // and leaves the unexpected arguments.
        return "不明なオプションか余分な値です: " + (colon == std::string::npos ? what : what.substr(colon + 2)) +
               " (lumbrevia-cli --help で一覧を表示します).";
    }
    // The log files are the only option marked required, so this error can be worded for them
    // directly.
    if (dynamic_cast<const CLI::RequiredError*>(&e)) return "計測データのファイルが指定されていません.";
    const std::string option = optionNamed(what);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && what.find("received") != std::string::npos && !option.empty())
        return "オプション " + option + " は一度だけ指定できます.";
    // Reached by mismatches that were not recognised above as a repeated option; with a name
    // known, they are told as a missing value.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e))
        return option.empty() ? "オプションの値の数が合いません: " + what : "オプション " + option + " に値がありません.";
    if (!option.empty()) return "オプション " + option + " の指定に誤りがあります.";
    return "オプションの指定に誤りがあります: " + what;
}

}  // namespace

// Help and version requests fill result.Out, faults fill result.Error and set Exit to 2, and only
// a parse that passes all checks sets Run. Faults are found in the order of the checks below, not
// in the order the options were typed, and the first one ends the parse.
ParsedOptions ParseOptions(const std::vector<std::string>& args, Options& o, int jobs, const std::string& version)
{
    ParsedOptions result;
    // The caller's number of jobs stands unless -j replaces it after the parse.
    o.jobs = jobs;
    CLI::App app{"Lumbrevia: 計測した原木ごとに既定の木取りパターンを選び, 1 本につき JSON を 1 行出力します."};
    app.name("lumbrevia-cli");
    app.get_formatter()->label("Usage", "使い方");
    app.get_formatter()->label("OPTIONS", "オプション");
    app.get_formatter()->label("Positionals", "引数");
    app.get_formatter()->label("REQUIRED", "(必須)");
    // The library copies these defaults into an option when it is added, so the group has to be
    // set before the options are.
    app.option_defaults()->group("オプション");
    app.set_help_flag("-h,--help", "この説明を表示して終わります");
    app.set_version_flag("--version", version, "版を表示して終わります");

    std::map<std::string, std::string> numbers;  // the whole-number options as given
    auto number = [&](const std::string& name, const std::string& help) {
        // The text is kept unconverted so that wholeNumber can judge it later with its own
        // message. The callback runs during parse, after this lambda has returned, hence name is
        // captured by copy; numbers outlives the parse and is captured by reference.
        app.add_option_function<std::string>(name, [&numbers, name](const std::string& v) { numbers[name] = v; }, help)
            ->type_name("N");
    };
    app.add_option("--dir", o.dir, "Lumbrevia.ini と Lumbrevia.ptn のあるプログラムのフォルダ (既定: 実行ファイルのフォルダ)")
        ->type_name("DIR");
    app.add_option("--settings", o.settings,
                   "設定ファイル (既定: DIR/Lumbrevia.ini; DIR に書き込めない利用者は一度保存した後 "
                   "$XDG_CONFIG_HOME/Lumbrevia/Lumbrevia.ini)")
        ->type_name("FILE");
    app.add_option("--patterns", o.patterns, "パターンファイル (既定: DIR/Lumbrevia.ptn)")->type_name("FILE");
    number("--priority", "優先材種: 0 正角, 1 平角24cm, 2 平角27cm");
    number("--mix", "正角込み: 0 なし, 1 あり");
    number("--pith", "心持ち許容: 0 不可, 1 正角, 2 平角, 3 両方");
    number("--rotating", "回し挽き: 0 なし, 1 あり");
    number("--wane", "丸身許容 (%), -5 から 15");
    number("--axis-at-pith", "原木軸： 樹心: 0 または 1");
    // Like the other local strings bound below, this is written by the library through a reference
    // during parse, so it must stay alive until then.
    std::string order;
    app.add_option("--order", order, "表示順: yield (歩留り), index (番号) または value (価値, --prices と)")
        ->type_name("yield|index|value");
    number("--turn", "原木回転: 0 または 1 (既定 1)");
    number("--rank", "表示する候補の順位, 1 以上 (既定 1)");
    number("--hanten", "ハンドルマン後方: 0 または 1");
    number("--orientation", "自動生成の向き, 0 から 4");
    std::string correctionText;
    app.add_option("--correction", correctionText, "形状補正 SX,SY,MX,MY,SS,MS,MZ,MR (8 個の数)")->type_name("LIST");
    app.add_option("--tolerance", o.tolerance,
                   "最適化の位置ずれ許容 MM,DEG: 原木が MM mm ずれ DEG 度回っても木取りが許容外形と心持ちの規則を守る "
                   "(既定: 設定ファイルの隣の利用者設定 Lumbrevia.user.json, なければ 0,0)")
        ->type_name("MM,DEG");
    std::string prices;
    app.add_option("--prices", prices,
                   "価格表 P0,P1,P2[,LOG]: 仕上げ材積 1 m³ あたりの 正角, 平角24cm, 平角27cm の円 (と原木 1 m³ の円); "
                   "木取りの価値 (円) と差益を出力に加える")
        ->type_name("LIST");
    std::string objective;
    app.add_option("--objective", objective, "最適化の目的: area (面積, 既定) または value (価値, --prices と)")
        ->type_name("area|value");
    number("--wane-member", "表示パターンの部材 N (0 から) の丸身表示");
    number("--wane-edge", "丸身: 0 挽き材断面, 1 仕上げ断面");
    app.add_flag("--generate", o.generate, "自動生成して採用する");
    app.add_flag("--optimise", o.optimise, "原木の向きすべてで最適化して採用する");
    std::string fallback;
    app.add_option("--fallback", fallback, "optimise: 既定パターンのない原木に最適化の木取りを採用する (印付き)")
        ->type_name("optimise");
    app.add_option("--jwc", o.jwc, "結果図を JWC ファイルに書く (原木 1 本のとき)")->type_name("FILE");
    app.add_option("--png", o.png, "結果図の用紙 (寸法, 凡例, 表題欄付き) を PNG に書く (原木 1 本のとき)")->type_name("FILE");
    app.add_option("--svg", o.svg, "同じ用紙を SVG に書く (原木 1 本のとき)")->type_name("FILE");
    app.add_option("--pdf", o.pdf, "同じ用紙を PDF に書く (原木 1 本のとき)")->type_name("FILE");
    app.add_option("--dxf", o.dxf, "結果図を DXF ファイルに書く, 寸法と凡例は専用の画層 (原木 1 本のとき)")->type_name("FILE");
    std::string pngSize;
    app.add_option("--png-size", pngSize, "PNG の画素数 幅x高さ (既定 1600x1131)")->type_name("WxH");
    app.add_option("--report", o.report,
                   "日報 FILE.html または FILE.pdf: 原木 1 本に 1 ページ (図と結果, 材積, 製材歩留り), "
                   "最初のページに条件, 最後に集計")
        ->type_name("FILE");
    app.add_flag("--csv", o.csv, "JSON の代わりに原木 1 本に CSV を 1 行");
    app.add_flag("--summary", o.summary, "JSON の代わりに原木 1 本に数行の読みやすい要約");
    app.add_flag("--plan", o.plan, "一日の木取り計画: 生産目標に対し原木ごとに 1 案");
    app.add_option("--targets", o.targets, "--plan の生産目標 N0,N1,N2 (既定: 設定ファイル)")->type_name("LIST");
    number("-j", "N 本のスレッドで処理する; 出力は指定の順 (既定: プロセッサ数)");
    app.add_option("logs", o.logs, "計測データのファイル")->type_name("LOG.dat")->required();
    app.footer("measured.dat (大文字小文字を問わない) は計測器のファイルで, 原木ごとに同じ名前で書かれます: "
               "コマンドラインは読み込む時刻 YYYYMMDDhhmmss.dat に名前を変えて現在の作業フォルダに移し, "
               "その名前で読みます. 端末では長い処理の進み具合を標準エラーに表示します.");

    // The library expects the program name first. The pointers borrow from args, which must not
    // change until the parse is done.
    std::vector<const char*> argv = {"lumbrevia-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        struct Range {
            const char* name;
            std::optional<int>* target;
            long min, max;
        };
        // The names must match those given to number() above exactly: an option registered there
        // has no effect without a row here or a line of its own, as -j has.
        const Range ranges[] = {{"--priority", &o.priority, 0, 2},     {"--mix", &o.mix, 0, 1},
                                {"--pith", &o.pith, 0, 3},             {"--rotating", &o.rotating, 0, 1},
                                {"--wane", &o.wane, -5, 15},           {"--axis-at-pith", &o.axisAtPith, 0, 1},
                                {"--turn", &o.turn, 0, 1},             {"--rank", &o.rank, 1, INT32_MAX},
                                {"--hanten", &o.hanten, 0, 1},         {"--orientation", &o.orientation, 0, 4},
                                {"--wane-member", &o.waneMember, 0, INT32_MAX}, {"--wane-edge", &o.waneEdge, 0, 1}};
        // An option that was not given leaves its target untouched, so absent stays distinct from
        // an explicit 0.
        for (const Range& r : ranges)
            if (numbers.count(r.name)) *r.target = wholeNumber(r.name, numbers[r.name], r.min, r.max);
        if (numbers.count("-j")) o.jobs = wholeNumber("-j", numbers["-j"], 1, 4096);
        if (app.count("--order")) {
            if (order != "yield" && order != "index" && order != "value")
                throw Fault{"オプション --order: '" + order + "' は yield, index, value のどれかです."};
            o.order = order;
        }
        if (app.count("--prices")) {
            o.prices = ParsePriceList(prices);
            if (!o.prices)
                throw Fault{"オプション --prices: '" + prices +
                            "' は 0 から 100000000 の数 3 個か 4 個をコンマで区切ったものではありません (P0,P1,P2[,LOG], 円/m³)."};
        }
        if (app.count("--objective")) {
            if (objective != "area" && objective != "value")
                throw Fault{"オプション --objective: '" + objective + "' は area か value のどちらかです."};
            o.objectiveValue = objective == "value";
        }
        // Tested once both options have been read, so --prices may stand before or after --order
        // on the command line.
        if (o.order == "value" && !o.prices) throw Fault{"オプション --order value には価格表 (--prices) が要ります."};
        if (o.objectiveValue && !o.prices) throw Fault{"オプション --objective value には価格表 (--prices) が要ります."};
        if (app.count("--fallback")) {
            if (fallback != "optimise") throw Fault{"オプション --fallback: '" + fallback + "' は指定できません (optimise のみ)."};
            o.fallbackOptimise = true;
        }
        if (app.count("--correction")) o.correction = correction(correctionText);
        if (app.count("--png-size")) pictureSize(pngSize, o.pngWidth, o.pngHeight);
        // Set last, since a throw from the parse or from any check above skips it.
        result.Run = true;
    } catch (const CLI::CallForHelp&) {
        // The help and version requests arrive as exceptions derived from CLI::ParseError, so
        // their handlers must come before that one or they would be reported as faults with exit
        // code 2.
        result.Out = app.help();
    } catch (const CLI::CallForAllHelp&) {
        result.Out = app.help("", CLI::AppFormatMode::All);
    } catch (const CLI::CallForVersion& e) {
        result.Out = std::string(e.what()) + "\n";
    } catch (const CLI::ParseError& e) {
        result.Exit = 2;
        result.Error = libraryFault(e);
    } catch (const Fault& f) {
        result.Exit = 2;
        result.Error = f.message;
    }
    return result;
}

}  // namespace lumbrevia::cli
