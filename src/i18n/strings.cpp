#include "i18n/strings.h"

#include <array>
#include <string>
#include <unordered_map>

#include "common/settings.h"
#include "common/text.h"
#include "common/version.h"
#include "i18n/translations.h"

namespace {

const Language kLanguages[] = {
    {0, u"简体中文"},  {1, u"繁體中文"}, {2, u"Čeština"},  {3, u"Nederlands"}, {4, u"English"},
    {5, u"Français"},  {6, u"Deutsch"},  {7, u"Italiano"}, {8, u"日本語"},     {9, u"Polski"},
    {10, u"Português (Brasil)"}, {11, u"Русский"}, {12, u"Español"}, {13, u"Türkçe"},
    {kLanguageEnd, u""},
};

// The base table holds English and Simplified Chinese; the other languages come from
// their entry lists (translations.cpp).
struct BaseRecord {
    const char* key;
    const char16_t* english;
    const char16_t* chinese;
};

const BaseRecord kBaseTable[] = {
    {"app_title", u"Tovrin v{version} - CDR Hang Diagnosis & File Slimming - Orvane",
     u"Tovrin v{version} - CDR 卡顿诊断与文件瘦身 - Orvane"},
    {"tab_diag", u"Diagnose", u"诊断"},
    {"tab_fix", u"Fix", u"修复"},
    {"tab_cloud", u"Cloud", u"云端"},
    {"tab_about", u"About", u"关于"},
    {"card_cdr_instance", u"CDR Instance", u"CDR 实例"},
    {"card_diagnose", u"Diagnose - Find the Culprit", u"卡顿诊断 - 抓真凶"},
    {"card_fileslim", u"File Slimming - The Real Fix", u"文件瘦身 - 治本大杀器"},
    {"card_scan", u"Environment Check", u"环境体检"},
    {"card_printer", u"Printer", u"打印机"},
    {"card_cleanup", u"Cache Cleanup", u"缓存清理"},
    {"card_cdrsettings", u"CDR Settings", u"CDR 设置"},
    {"card_sigs", u"Current Signatures", u"当前特征库"},
    {"card_cloudop", u"Operations", u"操作"},
    {"card_network", u"Network", u"联网"},
    {"card_site", u"Official Site", u"官方网站"},
    {"card_safety", u"Safety Promise", u"安全承诺"},
    {"btn_refresh", u"Refresh", u"刷新"},
    {"btn_dashboard", u"Dashboard", u"仪表盘"},
    {"btn_capture", u"Capture Now (when stuck)", u"立即抓拍(卡顿时点此)"},
    {"btn_watch", u"Watch for hangs", u"监视卡顿"},
    {"btn_watch_stop", u"Watching for hangs - click to stop", u"正在监视卡顿 - 点击停止"},
    {"btn_watch_stopping", u"Stopping the watch…", u"正在停止监视…"},
    {"btn_save_dump", u"Save Dump", u"保存转储"},
    {"diag_hint", u"Results appear in the log panel at the bottom. Matches auto-suggest actions.",
     u"结果会出现在底部日志区, 命中特征库时自动给出处置文案."},
    {"btn_slim", u"Select CDR file(s) to slim", u"选择 CDR 文件并瘦身"},
    {"hint_slim",
     u"Strips view snapshots, redundant color styles and preview caches. Each file is backed up as "
     u".tovrinbak first; slimmed files no longer spread freezes.",
     u"剔除视图快照/冗余颜色样式/预览缓存, 每个文件先备份为 .tovrinbak, 清理后不再传染卡顿."},
    {"btn_scan", u"Check Now", u"立即体检"},
    {"hint_scan",
     u"Checks default printer (network/offline), font count, GDI handle quota and RAM - the top "
     u"freeze causes.",
     u"检查默认打印机是否网络/脱机, 系统字体数量, GDI 句柄上限, 物理内存 - 覆盖三大高发原因."},
    {"btn_printer", u"Temp Switch (auto-revert)", u"临时切换(退出自动恢复)"},
    {"hint_printer",
     u"Temporarily sets the default printer to Microsoft Print to PDF to avoid slow network "
     u"printers; your original printer is restored automatically on exit.",
     u"把默认打印机临时切为 Microsoft Print to PDF, 避开网络打印机拖累; 本工具退出时自动恢复原打印机."},
    {"btn_clean", u"Clean (backup first)", u"清理(先备份)"},
    {"hint_clean",
     u"Moves crash reports, temp files and thumbnail caches of every CDR version into a backup "
     u"folder; use 'Restore' to roll back anytime.",
     u"把各版本 CDR 的崩溃报告/临时文件/缩略图缓存先移入备份再清空, 随时可用「还原」撤回."},
    {"btn_restore", u"Restore", u"还原"},
    {"btn_optimize", u"Optimize (registry backed up)", u"优化(注册表先备份)"},
    {"hint_settings",
     u"Sets undo levels to 30 and disables the welcome screen; registry is exported first, takes "
     u"effect after CDR restarts.",
     u"撤销级数改为 30, 关闭启动欢迎页; 改动前自动导出注册表备份, 重启 CDR 生效."},
    {"cloud_loading", u"Loading", u"加载中"},
    {"btn_update", u"Update Signatures", u"立即更新特征库"},
    {"btn_submit", u"Submit Unknown (anonymous)", u"提交未知特征(匿名)"},
    {"net_on", u"Network: ON (click to disable)", u"联网: 开(点击关闭)"},
    {"net_off", u"Network: OFF (click to enable)", u"联网: 关(点击开启)"},
    // The web address is appended at lookup time: it is a setting.
    {"btn_site", u"Visit ", u"访问 "},
    {"log_copy", u"Copy Report", u"复制报告"},
    {"log_clear", u"Clear Report", u"清除报告"},
    {"brand_title", u"Tovrin", u"Tovrin"},
    {"brand_subtitle", u"v{version} - CDR Hang Diagnosis & File Slimming", u"v{version} - CDR 卡顿诊断与文件瘦身工具"},
    {"safety_1", u"No injection, no hooks, no background - you trigger every action",
     u"不注入/不挂钩/不驻留: 所有诊断由你手动点击触发"},
    {"safety_2", u"Runs as standard user, no driver, no packing, never modifies CDR files",
     u"普通权限运行, 不写驱动/不加壳/不修改 CDR 任何文件"},
    {"safety_3", u"Printer switch auto-reverts on exit; cleanups backed up, one-click restore",
     u"临时切换打印机退出自动恢复; 清理先备份, 可一键还原"},
    {"safety_4", u"Anonymous submissions include only module/function names; server enforces privacy",
     u"匿名提交仅上传模块名/函数名, 服务端强制隐私校验"},
    {"lbl_language", u"Language", u"界面语言"},
    {"progress_slim", u"Slimming file {i} of {n}: {name} ({percent}%)",
     u"正在瘦身第 {i}/{n} 个文件: {name} ({percent}%)"},
    {"progress_cleanup", u"Cleaning caches: {i} folder(s) moved so far",
     u"正在清理缓存: 已移动 {i} 个文件夹"},
    {"progress_symbols", u"Capturing the stack: loading symbols…",
     u"正在抓拍堆栈: 加载符号…"},
    {"progress_update", u"Contacting the signature service ({seconds} s)…",
     u"正在连接特征库服务 ({seconds} 秒)…"},
    {"progress_stopping", u"Stopping at the next safe point…",
     u"正在停止, 将在下一个安全点停下…"},
    // The verdict card, the report panel's title and the status bar. Texts with a {mark} get the
    // value named by the mark when shown.
    {"card_verdict", u"Verdict", u"诊断结论"},
    {"verdict_none", u"No diagnosis yet.", u"尚未进行诊断。"},
    {"verdict_time", u"Captured at {time}", u"抓拍于 {time}"},
    {"verdict_confidence", u"Confidence: {level}", u"可信度：{level}"},
    {"confidence_high", u"High", u"高"},
    {"confidence_medium", u"Medium", u"中"},
    {"confidence_low", u"Low", u"低"},
    {"verdict_suspect", u"Suspect module: {module}", u"可疑模块：{module}"},
    {"report_title", u"Report", u"报告"},
    {"status_ready", u"Ready", u"就绪"},
    {"status_busy", u"Another action is still running - please wait for it to finish",
     u"另一项操作仍在进行 - 请等待其完成"},
    {"btn_cancel", u"Cancel", u"取消"},
};

constexpr size_t kKeyCount = std::size(kBaseTable);

// Texts name the product's version as "{version}"; the build's version takes its place.
std::u16string with_version(const char16_t* text) { return fill_marks(text, {{u"version", u"" TOVRIN_SHORT_VERSION_TEXT}}); }

struct Tables {
    bool loaded = false;
    std::array<std::unordered_map<std::string, std::u16string>, kLanguageCount> maps;
    // Base-table texts as strings, so every lookup can hand out a stable reference.
    std::array<std::array<std::u16string, 2>, kKeyCount> base;   // [key][0 = English, 1 = Chinese]
    std::array<std::u16string, kLanguageCount> site_label;        // "Visit " + address, per language
    std::u16string missing = u"<missing>";
    int32_t current = kEnglish;
};

Tables& tables() {
    static Tables t = [] {
        Tables init;
        for (size_t i = 0; i < kKeyCount; ++i) {
            init.base[i][0] = with_version(kBaseTable[i].english);
            init.base[i][1] = with_version(kBaseTable[i].chinese);
        }
        return init;
    }();
    return t;
}

bool in_range(int32_t language) { return language >= 0 && language < kLanguageCount; }

const std::u16string& raw_lookup(int32_t language, std::string_view key) {
    Tables& t = tables();
    if (in_range(language)) {
        auto& map = t.maps[size_t(language)];
        auto it = map.find(std::string(key));
        if (it != map.end()) return it->second;
    }
    for (size_t i = 0; i < kKeyCount; ++i) {
        if (key != kBaseTable[i].key) continue;
        const std::u16string& english = t.base[i][0];
        const std::u16string& chinese = t.base[i][1];
        if (language == kSimplifiedChinese && !chinese.empty()) return chinese;
        // Slots other than 0 and 4 are empty in the base table.
        if (!english.empty()) return english;
        return chinese;
    }
    return t.missing;
}

}  // namespace

std::span<const Language> language_list() { return kLanguages; }

std::span<const char* const> base_table_keys() {
    static const auto keys = [] {
        std::array<const char*, kKeyCount> k{};
        for (size_t i = 0; i < kKeyCount; ++i) k[i] = kBaseTable[i].key;
        return k;
    }();
    return keys;
}

void load_language_tables() {
    Tables& t = tables();
    if (t.loaded) return;
    t.loaded = true;
    for (std::span<const LanguageEntry> list : language_entry_lists()) {
        for (const LanguageEntry& e : list) {
            if (!in_range(e.language) || e.key == nullptr || e.text == nullptr) continue;
            t.maps[size_t(e.language)][e.key] = with_version(e.text);
        }
    }
}

const std::u16string& lookup_text(int32_t language, std::string_view key) {
    const std::u16string& text = raw_lookup(language, key);
    if (key != "btn_site") return text;
    // The site label is the language's "Visit " followed by the configured address.
    Tables& t = tables();
    std::u16string& label = t.site_label[in_range(language) ? size_t(language) : size_t(kEnglish)];
    label = text + product_site_address();
    return label;
}

const std::u16string& tr(std::string_view key) { return lookup_text(tables().current, key); }

int32_t current_language() { return tables().current; }

void set_current_language(int32_t id) { tables().current = id; }
