// Dates: conversions between date values and moments, calendar fields in UTC,
// and the date_* handlers that do not depend on the local zone.
#include "gameplay/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/function_table.h"
#include "gameplay/date_functions.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

// The UTC switch and the function table are shared by the whole process. UTC is turned on for each
// test so that the expected fields do not depend on the machine's zone, and turned off again
// afterwards.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_FreeTable();
    InitDateFunctions();
    Date_SetUtc(true);
  }
  void TearDown() override {
    Date_SetUtc(false);
    Function_FreeTable();
  }
  static double Call(const char* name, const std::vector<TestValue>& args) { return CallFunction(name, args).Real(); }
};

TEST_F(DateTest, MomentsAndDateValuesRoundTrip) {
  // 1467374400 is noon on 1 July 2016 in UTC; 0 and kDateLastMoment are the two ends that
  // Date_Split accepts.
  for (int64_t t : {int64_t{0}, int64_t{1}, int64_t{59}, int64_t{1467374400}, kDateLastMoment}) {
    // A value that is not among the moments, so a conversion that writes nothing would fail the
    // comparison.
    int64_t back = -7;
    ASSERT_TRUE(Date_ToMoment(Date_FromMoment(t), &back)) << t;
    EXPECT_EQ(back, t);
  }
  // Near 1 January 1970 the difference is what counts: 5 seconds stay 5
  // seconds, not a moment decades away.
  int64_t m = 0;
  // The half second keeps rounding in the division away from a whole second. The fraction is cut
  // towards zero: 5.5 gives 5, and -5.5 gives -5, not -6.
  ASSERT_TRUE(Date_ToMoment(kDateUnixEpoch + 5.5 / 86400.0, &m));
  EXPECT_EQ(m, 5);
  ASSERT_TRUE(Date_ToMoment(kDateUnixEpoch - 5.5 / 86400.0, &m));
  EXPECT_EQ(m, -5);
  // No 64-bit count of seconds can hold these, so the conversion has to refuse them before it
  // casts.
  EXPECT_FALSE(Date_ToMoment(NAN, &m));
  EXPECT_FALSE(Date_ToMoment(INFINITY, &m));
  EXPECT_FALSE(Date_ToMoment(1e300, &m));
}

TEST_F(DateTest, SplittingWorksFrom1970ToTheYear3000) {
  std::tm t{};
  // The range includes both ends: 0 and kDateLastMoment split, one second outside either does not.
  EXPECT_FALSE(Date_Split(-1, true, &t));
  EXPECT_FALSE(Date_Split(kDateLastMoment + 1, true, &t));
  ASSERT_TRUE(Date_Split(kDateLastMoment, true, &t));
  // tm_year counts from 1900 and tm_yday from 0, so 364 is the last day of a year of 365.
  EXPECT_EQ(t.tm_year + 1900, 3000);
  EXPECT_EQ(t.tm_yday, 364);  // 3000 is no leap year
  ASSERT_TRUE(Date_Split(0, true, &t));
  EXPECT_EQ(t.tm_year, 70);
  // 1 January 1970 was a Thursday, and tm_wday counts from Sunday as 0.
  EXPECT_EQ(t.tm_wday, 4);
}

TEST_F(DateTest, CreateAndReadBackInUtc) {
  const double v = Call("date_create_datetime", {2016, 7, 1, 12, 0, 0});
  // The value is 42552 days and a half for noon, plus 0.000005787, which is 0.5 / 86400: half a
  // second. With it, cutting to whole seconds gives 12:00:00 back even if the fraction was rounded
  // down a little.
  EXPECT_DOUBLE_EQ(v, 42552.500005787035);
  EXPECT_EQ(Call("date_get_hour", {v}), 12);
  EXPECT_EQ(Call("date_get_year", {v}), 2016);
  EXPECT_EQ(Call("date_get_month", {v}), 7);
  EXPECT_EQ(Call("date_get_day", {v}), 1);
  // Friday, with Sunday as 0.
  EXPECT_EQ(Call("date_get_weekday", {v}), 5);
  // 1 July 2016 is day 183 of a leap year (182 days before it).
  EXPECT_EQ(Call("date_get_day_of_year", {v}), 183);
  EXPECT_EQ(Call("date_get_hour_of_year", {v}), 182 * 24 + 12);
  // Whole weeks since 1 January: 182 / 7 = 26, so the first week of a year is 0.
  EXPECT_EQ(Call("date_get_week", {v}), 182 / 7);
  EXPECT_EQ(Call("date_days_in_month", {v}), 31);
  EXPECT_EQ(Call("date_days_in_year", {v}), 366);
  EXPECT_EQ(Call("date_leap_year", {v}), 1);
  // Hours of the year start at 0 while days of the year start at 1, as the next check shows.
  EXPECT_EQ(Call("date_get_hour_of_year", {Call("date_create_datetime", {2015, 1, 1, 5, 30, 0})}), 5);
  EXPECT_EQ(Call("date_get_day_of_year", {Call("date_create_date", {2015, 1, 1})}), 1);
}

TEST_F(DateTest, DatesTheCalendarCannotSplitGiveTheFallbacks) {
  // Day value 20000 lies before 1970, so it has no moment that can be split. The fallback depends
  // on the handler: -1 for most fields and for increments, 0 for day and second of the year and
  // for the yes or no questions, and 365 for the length of the year.
  const struct {
    const char* name;
    double expected;
  } cases[] = {{"date_get_year", -1},      {"date_get_month", -1},         {"date_get_week", -1},
               {"date_get_second", -1},    {"date_get_weekday", -1},       {"date_get_day_of_year", 0},
               {"date_get_second_of_year", 0}, {"date_days_in_month", 0},  {"date_days_in_year", 365},
               {"date_leap_year", 0},      {"date_is_today", 0},           {"date_inc_day", -1}};
  for (const auto& c : cases) {
    // rfind with position 0 asks whether the name starts with "date_inc"; those handlers take an
    // amount as a second argument.
    const std::vector<TestValue> args = std::string(c.name).rfind("date_inc", 0) == 0
                                            ? std::vector<TestValue>{20000.0, 1}
                                            : std::vector<TestValue>{20000.0};
    EXPECT_EQ(Call(c.name, args), c.expected) << c.name;
  }
  EXPECT_EQ(CallFunction("date_datetime_string", {20000.0}).Text(), "invalid time");
  EXPECT_EQ(CallFunction("date_date_string", {NAN}).Text(), "invalid time");
}

TEST_F(DateTest, IncrementsNormaliseInUtc) {
  const double jan31 = Call("date_create_date", {2015, 1, 31});
  // The month is raised first and the day carried over: 31 February 2015 is 3 days past the 28th,
  // so 3 March. In the leap year 2016 it is 2 days past the 29th, so 2 March.
  EXPECT_EQ(Call("date_inc_month", {jan31, 1}), Call("date_create_date", {2015, 3, 3}));
  EXPECT_EQ(Call("date_inc_month", {Call("date_create_date", {2016, 1, 31}), 1}),
            Call("date_create_date", {2016, 3, 2}));
  EXPECT_EQ(Call("date_inc_week", {jan31, 2}), Call("date_create_date", {2015, 2, 14}));
  EXPECT_EQ(Call("date_inc_year", {jan31, -1}), Call("date_create_date", {2014, 1, 31}));
  EXPECT_EQ(Call("date_inc_second", {jan31, 86400}), Call("date_create_date", {2015, 2, 1}));
  EXPECT_EQ(Call("date_inc_hour", {jan31, -24}), Call("date_create_date", {2015, 1, 30}));
  // Beyond what the calendar takes.
  EXPECT_EQ(Call("date_inc_year", {jan31, 2000}), -1);
  // 2015 - 100 = 1915 is before 1970, just as 4015 above is past the year 3000.
  EXPECT_EQ(Call("date_inc_year", {jan31, -100}), -1);
}

TEST_F(DateTest, ValidityOfFields) {
  // 2000 is a leap year because it divides by 400, 2100 is not because it divides only by 100. 31
  // December 1969 is a real date but comes before the first one accepted.
  const struct {
    int y, m, d;
    double valid;
  } dates[] = {{2000, 2, 29, 1}, {1900, 2, 29, 0}, {2100, 2, 29, 0}, {2016, 2, 29, 1}, {2015, 2, 29, 0},
               {1969, 12, 31, 0}, {1970, 1, 1, 1},  {2015, 13, 1, 0},  {2015, 4, 31, 0},  {2015, 4, 0, 0}};
  for (const auto& c : dates) EXPECT_EQ(Call("date_valid_date", {c.y, c.m, c.d}), c.valid) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(Call("date_valid_time", {23, 59, 59}), 1);
  EXPECT_EQ(Call("date_valid_time", {24, 0, 0}), 0);
  EXPECT_EQ(Call("date_valid_time", {0, -1, 0}), 0);
  // Second 60 is refused: leap seconds are not valid times.
  EXPECT_EQ(Call("date_valid_datetime", {2000, 2, 29, 23, 0, 60}), 0);
  EXPECT_EQ(Call("date_valid_datetime", {2000, 2, 29, 23, 0, 59}), 1);
}

TEST_F(DateTest, TimeOfDaySpansComparisonsAndParts) {
  // A time of day is the bare fraction of a day, without the half second that date_create_datetime
  // adds.
  EXPECT_EQ(Call("date_create_time", {12, 0, 0}), 0.5);
  EXPECT_DOUBLE_EQ(Call("date_create_time", {6, 30, 36}), (6 * 3600 + 30 * 60 + 36) / 86400.0);
  // Spans count a year as 365.25 days and a month as a twelfth of that. They have no sign: the
  // earlier date may come first or second.
  EXPECT_DOUBLE_EQ(Call("date_year_span", {0, 365.25}), 1.0);
  EXPECT_DOUBLE_EQ(Call("date_month_span", {365.25, 0}), 12.0);
  EXPECT_DOUBLE_EQ(Call("date_week_span", {14, 0}), 2.0);
  EXPECT_DOUBLE_EQ(Call("date_hour_span", {1.5, 1}), 12.0);
  EXPECT_DOUBLE_EQ(Call("date_second_span", {0, 1}), 86400.0);
  EXPECT_EQ(Call("date_compare_datetime", {2.5, 2.25}), 1);
  // A comparison with NaN still has to give an answer, and it is -1.
  EXPECT_EQ(Call("date_compare_datetime", {NAN, 1}), -1);
  // Only the whole days count here, 2 and 2. The time comparison below looks only at the
  // fractions, so 3.25 comes before 2.5.
  EXPECT_EQ(Call("date_compare_date", {2.9, 2.1}), 0);
  EXPECT_EQ(Call("date_compare_time", {3.25, 2.5}), -1);
  EXPECT_EQ(Call("date_compare_time", {3.25, 1.25}), 0);
  // Cut towards zero, not down to -3, so the two parts add up again: -2 + -0.75 = -2.75.
  EXPECT_EQ(Call("date_date_of", {-2.75}), -2);
  EXPECT_EQ(Call("date_time_of", {-2.75}), -0.75);
}

TEST_F(DateTest, TheTimeZoneSetting) {
  EXPECT_EQ(Call("date_set_timezone", {0}), 0);
  EXPECT_EQ(Call("date_get_timezone", {}), 0);
  // Any setting other than 0 reads back as 1.
  Call("date_set_timezone", {5});
  EXPECT_EQ(Call("date_get_timezone", {}), 1);
  // The clock in the date form, and today is today.
  const double now = Call("date_current_datetime", {});
  // The two clock readings are taken one after the other, so a second may pass between them.
  EXPECT_NEAR(now, Date_FromMoment(std::time(nullptr)), 2.0 / 86400.0);
  EXPECT_EQ(Call("date_is_today", {now}), 1);
  EXPECT_EQ(Call("date_is_today", {now - 2}), 0);
}

TEST_F(DateTest, FieldsBefore1970AreAFatalErrorAndTheMomentMinusOne) {
  ErrorCapture capture;
  const double v = Call("date_create_datetime", {1960, 1, 1, 0, 0, 0});
  EXPECT_NE(capture.Take().find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"),
            std::string::npos);
  // This is the date value of the moment one second before 1970, not the plain -1 that the
  // increments return.
  EXPECT_DOUBLE_EQ(v, Date_FromMoment(-1));
}

TEST_F(DateTest, DateTextInTheCLocale) {
  const double v = Call("date_create_datetime", {2016, 7, 1, 12, 3, 4});
  char text[64];
  Date_Format(v, "%Y-%m-%d %H:%M:%S", text, sizeof text);
  EXPECT_STREQ(text, "2016-07-01 12:03:04");
  // A buffer too small for the text gives an empty text, never an overrun.
  char small[4];
  // "2016-07-01" needs 11 bytes with its terminator, and four would hold only "201"; the result is
  // empty and not that cut text.
  Date_Format(v, "%Y-%m-%d", small, sizeof small);
  EXPECT_STREQ(small, "");
}

}  // namespace
