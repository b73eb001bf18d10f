#!/usr/bin/env python3
"""Writes the pages of one made-up forum thread for the whole-job benchmark.

    make_thread_pages.py FOLDER PAGES

Page k goes to FOLDER/k.html: UTF-8 markup the way a busy forum serves it,
300 to 600 KB, 30 posts, each poster's avatar an <img username="NAME"
class="..."> tag. Posters repeat within a page and across pages. The same
arguments always give the same bytes.
"""
import os
import random
import sys

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗"
WORDS = ["今天", "楼主", "沙发", "顶一下", "路过", "说得对", "哈哈哈", "学习了", "支持",
         "这个帖子", "不错", "感谢分享", "我也是", "求资源", "已收藏", "前排", "围观",
         "原来如此", "有道理", "mark一下", "版本更新", "攻略", "图片", "视频"]
LATIN = ["tom_2008", "Jerry", "xiaoming", "AliceW", "bob1990", "neo_one", "lin_hai",
         "qq123456", "hello_world", "zz_top", "Mike_L", "snow_fox", "user_abc"]


def names(rng):
    pool = list(LATIN)
    for i in range(60):
        pool.append(rng.choice(SURNAMES) + "".join(rng.choice(WORDS)[:1] for _ in range(2))
                    + str(i % 7 if i % 3 else ""))
    return pool


def sentence(rng, n):
    return "，".join(rng.choice(WORDS) for _ in range(n)) + "。"


def script_blob(rng, size):
    parts = []
    while sum(map(len, parts)) < size:
        ident = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(8))
        parts.append(f"var {ident}=function(e,t){{return e&&t?e[t]||{rng.randint(0, 99999)}:null}};"
                     f"PageData.{ident}={{\"k\":\"{ident}\",\"v\":[{rng.randint(0, 9)},"
                     f"{rng.randint(0, 999)}],\"s\":\"\\u8d34\\u5427\"}};\n")
    return "".join(parts)


def post(rng, floor, name, filler):
    uid = rng.randint(10**8, 10**9)
    portrait = "".join(rng.choice("0123456789abcdef") for _ in range(32))
    content = "<br>".join(sentence(rng, rng.randint(5, 20)) for _ in range(rng.randint(2, 8)))
    images = "".join(
        f'<img class="BDE_Image" src="https://img.example.invalid/forum/pic/item/'
        f'{rng.randint(10**15, 10**16)}.jpg" size="{rng.randint(10000, 99999)}" '
        f'width="560" height="{rng.randint(200, 900)}">' for _ in range(rng.randint(0, 3)))
    replies = "".join(
        f'<li class="lzl_single_post j_lzl_s_p"><a class="at j_user_card" '
        f'username="{rng.choice(LATIN)}" href="/home/main?un=x">回复</a>'
        f'<span class="lzl_content_main">{sentence(rng, rng.randint(3, 9))}</span></li>'
        for _ in range(rng.randint(0, 4)))
    return (
        f'<div class="l_post j_l_post l_post_bright" data-field=\'{{"author":{{"user_id":{uid},'
        f'"user_name":"{name}","props":null}},"content":{{"post_no":{floor},'
        f'"type":"0","comment_num":{rng.randint(0, 40)}}}}}\'>\n'
        f'<div class="d_author"><ul class="p_author"><li class="icon"><div '
        f'class="icon_relative j_user_card"><a style="" target="_blank" class="p_author_face" '
        f'href="/home/main?un={name}&ie=utf-8&fr=pb"><img username="{name}" class="" '
        f'src="https://img.example.invalid/portrait/item/{portrait}.jpg"></a></div></li>'
        f'<li class="d_name"><a class="p_author_name j_user_card" href="/home/main?un={name}">'
        f'{name}</a></li><li class="l_badge"><div class="p_badge"><span class="badge_name">'
        f'{rng.choice(WORDS)}</span><span class="badge_index">{rng.randint(1, 18)}</span>'
        f'</div></li></ul></div>\n'
        f'<div class="d_post_content_main"><div class="p_content"><cc><div '
        f'id="post_content_{uid}{floor}" class="d_post_content j_d_post_content" '
        f'style="display:;">{content}{images}{filler}</div></cc></div>'
        f'<div class="core_reply j_lzl_wrapper"><ul class="j_lzl_m_w">{replies}</ul></div>'
        f'<div class="post-tail-wrap"><span class="tail-info">{floor}楼</span>'
        f'<span class="tail-info">2026-12-{rng.randint(1, 28):02d} '
        f'{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}</span></div></div></div>\n')


def page(rng, pool, number, pages):
    target = rng.randint(310_000, 580_000)
    head = (
        '<!DOCTYPE html><html><head><meta charset="UTF-8">'
        '<meta name="viewport" content="width=device-width">'
        f'<title>【图片】{sentence(rng, 3)}_第{number}页</title>'
        '<link rel="stylesheet" href="/static/common.css">'
        f'<style>{".x{color:#333;margin:0 auto}" * 400}</style>'
        f'<script>var PageData={{}};{script_blob(rng, 60 * 1024)}</script></head>\n'
        '<body><div id="head"><div class="search_bright">'
        + "".join(f'<a href="/f?kw={w}">{w}</a>' for w in WORDS) + '</div></div>\n'
        f'<div class="core_title"><h1>{sentence(rng, 4)}</h1></div>\n')
    tail = (f'<div class="pb_footer"><ul class="l_posts_num"><li class="l_pager pager_theme_4">'
            + "".join(f'<a href="?pn={k}">{k}</a>' for k in range(1, min(pages, 10) + 1))
            + f'</li><li class="l_reply_num">回复贴：{pages * 30}</li></ul></div>'
            f'<script>{script_blob(rng, 20 * 1024)}</script></body></html>\n')
    posters = rng.sample(pool, 20)
    chosen = [posters[i % 20] if i < 20 else rng.choice(posters) for i in range(30)]
    rng.shuffle(chosen)
    bare = "".join(post(rng, 30 * (number - 1) + i + 1, n, "") for i, n in enumerate(chosen))
    room = target - len((head + bare + tail).encode("utf-8"))
    fill = max(0, room // 30)
    # Long posts: more of the same kind of text, about 3 bytes a character.
    filler_text = "<br>".join(sentence(rng, 12) for _ in range(fill // 100 + 1))
    filler = filler_text.encode("utf-8")[:fill].decode("utf-8", "ignore")
    body = "".join(post(rng, 30 * (number - 1) + i + 1, n, filler) for i, n in enumerate(chosen))
    return head + body + tail


def main():
    folder, pages = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(9009)
    pool = names(rng)
    for k in range(1, pages + 1):
        with open(os.path.join(folder, f"{k}.html"), "w", encoding="utf-8") as out:
            out.write(page(rng, pool, k, pages))


if __name__ == "__main__":
    main()
