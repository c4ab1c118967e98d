<?xml version="1.0" encoding="UTF-8"?>
<!--
  Turns the content part of an OpenDocument Text package (content.xml) into one XHTML body that
  shows the document's structure without its formatting. Elements without a rule of their own pass
  their content through (the built-in rules).
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns="http://www.w3.org/1999/xhtml"
    xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
    xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xslt="http://xmlsoft.org/XSLT/namespace"
    xmlns:numbering="urn:folivant:numbering"
    exclude-result-prefixes="office text table draw style svg xlink dc xslt numbering">

  <!-- Whitespace between block elements is layout of the XML file; inside paragraph content it
       separates words and is kept. -->
  <xsl:strip-space elements="office:* table:* draw:* text:list text:list-item text:list-header
      text:section text:note text:note-body text:table-of-content text:index-body
      text:index-title text:tracked-changes text:changed-region text:alphabetical-index
      text:illustration-index text:table-index text:object-index text:user-index
      text:bibliography"/>

  <!-- The numbered levels of the list styles by "style level" ($levels): a list is
       numbered when its level has one. Of those, the levels that say more about their numbers
       than "1, 2, 3": a start value, or a kind of number that HTML has. -->
  <xsl:key name="level" match="numbering:level" use="@name"/>
  <xsl:key name="numbering-level" match="numbering:level[@first != 1 or @type]" use="@name"/>

  <!-- What the numbering across lists gives and keeps (below), by what it is for. -->
  <xsl:key name="number" match="numbering:number" use="@of"/>
  <xsl:key name="end" match="numbering:end" use="@of"/>
  <xsl:key name="continue-name" match="numbering:name" use="@name"/>

  <!-- The largest number that HTML reads in a list's start or an item's value (an integer of
       32 bits); the page leaves larger ones out. Numbers are written out in digits. -->
  <xsl:variable name="largest-html-number" select="2147483647"/>

  <xsl:variable name="thirty-spaces" select="'                              '"/>

  <!-- ASCII characters that a contents entry's class keeps of a level as written. -->
  <xsl:variable name="name-characters"
      select="'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_'"/>

  <!-- Found once for every table of contents of the document. -->
  <xsl:variable name="headings" select="//text:h"/>

  <!-- Longer runs of spaces or cell repeats would not fit in memory as a page. The program
       recognises the messages that end a transformation here by their "Repeat limit:". -->
  <xsl:variable name="max-repeat" select="10000000"/>

  <!-- Only the document's own root: one nested in the text passes through, or every nesting
       would output the note section again. -->
  <xsl:template match="/office:document-content">
    <body>
      <xsl:apply-templates select="office:body/office:text"/>
      <xsl:call-template name="note-section"/>
    </body>
  </xsl:template>

  <!-- Paragraphs and inline content -->

  <xsl:template match="text:p">
    <p class="{translate(@text:style-name, '.', '_')}">
      <xsl:choose>
        <xsl:when test="node()">
          <xsl:apply-templates/>
        </xsl:when>
        <xsl:otherwise>
          <br/>
        </xsl:otherwise>
      </xsl:choose>
    </p>
  </xsl:template>

  <xsl:template match="text:h">
    <xsl:variable name="level">
      <xsl:call-template name="heading-level"/>
    </xsl:variable>
    <xsl:element name="h{$level}">
      <xsl:attribute name="class">
        <xsl:value-of select="translate(@text:style-name, '.', '_')"/>
      </xsl:attribute>
      <a name="{generate-id()}"/>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <!-- The level of the heading in context as HTML has it, 1 to 6: its outline level read as a
       number (whitespace around it, a "+" before it; a fraction counts as its whole part), 1
       when there is none or it is below 1 or no number, 6 when it is above 6. -->
  <xsl:template name="heading-level">
    <xsl:variable name="written" select="normalize-space(@text:outline-level)"/>
    <xsl:variable name="level"
        select="number(substring($written, 1 + starts-with($written, '+')))"/>
    <xsl:choose>
      <xsl:when test="$level &gt;= 6">6</xsl:when>
      <xsl:when test="$level &gt;= 2">
        <xsl:value-of select="floor($level)"/>
      </xsl:when>
      <xsl:otherwise>1</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The level of the heading in context as its contents entry's class tells it: its outline
       level read as a whole number, else as written when it is made of $name-characters, else 1,
       as when it has none. A level written the way XPath writes its number, the usual case,
       reads as written. -->
  <xsl:template name="outline-level">
    <xsl:choose>
      <xsl:when test="string(number(@text:outline-level)) = @text:outline-level">
        <xsl:value-of select="@text:outline-level"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="number">
          <xsl:apply-templates select="@text:outline-level" mode="whole-number"/>
        </xsl:variable>
        <xsl:variable name="written" select="normalize-space(@text:outline-level)"/>
        <xsl:choose>
          <xsl:when test="$number != ''">
            <xsl:value-of select="$number"/>
          </xsl:when>
          <xsl:when test="$written != '' and translate($written, $name-characters, '') = ''">
            <xsl:value-of select="$written"/>
          </xsl:when>
          <xsl:otherwise>1</xsl:otherwise>
        </xsl:choose>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A count as the format writes it: digits, perhaps after a "+", with whitespace around them.
       Anything else gives nothing. -->
  <xsl:template match="@*" mode="whole-number">
    <xsl:variable name="written" select="normalize-space()"/>
    <xsl:variable name="digits" select="substring($written, 1 + starts-with($written, '+'))"/>
    <xsl:if test="$digits != '' and translate($digits, '0123456789', '') = ''">
      <xsl:choose>
        <xsl:when test="$digits &lt; 1000000000000000">
          <xsl:value-of select="format-number($digits, '0')"/>
        </xsl:when>
        <xsl:otherwise>1000000000000000</xsl:otherwise>
      </xsl:choose>
    </xsl:if>
  </xsl:template>

  <xsl:template match="text:span">
    <span class="{translate(@text:style-name, '.', '_')}">
      <xsl:apply-templates/>
    </span>
  </xsl:template>

  <xsl:template match="text:tab">
    <xsl:text> </xsl:text>
  </xsl:template>

  <xsl:template match="text:line-break">
    <br/>
  </xsl:template>

  <xsl:template match="text:s">
    <xsl:choose>
      <xsl:when test="not(@text:c)">
        <xsl:text> </xsl:text>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="spaces">
          <xsl:with-param name="count" select="number(@text:c)"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- As many spaces as $count, in blocks of thirty; a count of 0 or below, or one that is not a
       number, gives nothing, and a fraction rounds as substring() rounds. -->
  <xsl:template name="spaces">
    <xsl:param name="count"/>
    <xsl:choose>
      <xsl:when test="$count &gt; $max-repeat">
        <xsl:message terminate="yes">Repeat limit: a run of spaces is too long to show.</xsl:message>
      </xsl:when>
      <xsl:when test="$count &gt; 30">
        <xsl:call-template name="repeat-text">
          <xsl:with-param name="text" select="$thirty-spaces"/>
          <xsl:with-param name="times" select="floor($count div 30)"/>
        </xsl:call-template>
        <xsl:value-of select="substring($thirty-spaces, 1, $count mod 30)"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="substring($thirty-spaces, 1, $count)"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- $times copies of $text. Doubling the text keeps the depth and the number of calls
       logarithmic in $times, so a long run costs about as much as copying its characters. -->
  <xsl:template name="repeat-text">
    <xsl:param name="text"/>
    <xsl:param name="times"/>
    <xsl:if test="$times mod 2 = 1">
      <xsl:value-of select="$text"/>
    </xsl:if>
    <xsl:if test="$times &gt;= 2">
      <xsl:call-template name="repeat-text">
        <xsl:with-param name="text" select="concat($text, $text)"/>
        <xsl:with-param name="times" select="floor($times div 2)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template match="text:a">
    <a>
      <xsl:attribute name="href">
        <xsl:call-template name="safe-address">
          <xsl:with-param name="address" select="@xlink:href"/>
          <xsl:with-param name="schemes" select="' http https mailto '"/>
        </xsl:call-template>
      </xsl:attribute>
      <xsl:apply-templates/>
    </a>
  </xsl:template>

  <!-- $address as written when it is safe in a page that is saved and opened in a browser later:
       an in-page or relative address, or one whose scheme is one of $schemes (lower case,
       between spaces). Otherwise nothing: no script, data, file or other scheme, and no address
       of another host (//host/...). The address is read as browsers read it: without tabs and
       line breaks, leading spaces and letter case, and with "\" as "/". Anything before the first
       ":" that is not a path, query or fragment counts as a scheme. -->
  <xsl:template name="safe-address">
    <xsl:param name="address"/>
    <xsl:param name="schemes"/>
    <xsl:variable name="read" select="translate($address, '\&#9;&#10;&#13;', '/')"/>
    <xsl:variable name="first" select="substring(normalize-space($read), 1, 1)"/>
    <xsl:variable name="trimmed"
        select="substring($read, string-length(substring-before($read, $first)) + 1)"/>
    <xsl:variable name="before-colon" select="substring-before($trimmed, ':')"/>
    <xsl:variable name="scheme"
        select="translate($before-colon, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"/>
    <xsl:choose>
      <xsl:when test="starts-with($trimmed, '//')"/>
      <xsl:when test="not(contains($trimmed, ':')) or contains($before-colon, '/')
          or contains($before-colon, '?') or contains($before-colon, '#')
          or ($scheme != '' and contains($schemes, concat(' ', $scheme, ' ')))">
        <xsl:value-of select="$address"/>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="text:bookmark-start | text:bookmark">
    <a name="{@text:name}">
      <span style="font-size: 0px">
        <xsl:text> </xsl:text>
      </span>
    </a>
  </xsl:template>

  <!-- Notes: a link in place, the bodies in the note section after the text -->

  <xsl:template match="text:note">
    <a href="#footnote-{text:note-citation}">
      <sup>
        <xsl:value-of select="text:note-citation"/>
      </sup>
    </a>
  </xsl:template>

  <xsl:template match="text:note-body"/>

  <xsl:template name="note-section">
    <xsl:for-each select="//text:note">
      <p>
        <a name="footnote-{text:note-citation}">
          <sup>
            <xsl:value-of select="text:note-citation"/>
          </sup>
          <xsl:text>:</xsl:text>
        </a>
      </p>
      <xsl:apply-templates select="text:note-body/*"/>
    </xsl:for-each>
  </xsl:template>

  <!-- Tracked changes and annotations -->

  <xsl:template match="text:tracked-changes">
    <xsl:comment> Document has track-changes on </xsl:comment>
  </xsl:template>

  <xsl:template match="text:change"/>

  <xsl:template match="dc:creator">
    <meta name="author" content="{.}"/>
    <meta name="DC.creator" content="{.}"/>
  </xsl:template>

  <xsl:template match="dc:date">
    <meta name="revised" content="{.}"/>
    <meta name="DC.date" content="{.}"/>
  </xsl:template>

  <!-- Lists -->

  <xsl:template match="text:list">
    <xsl:variable name="level" select="count(ancestor::text:list) + 1"/>
    <!-- Inner lists take their numbering from the outermost list's style. -->
    <xsl:variable name="style-name">
      <xsl:choose>
        <xsl:when test="$level = 1">
          <xsl:value-of select="@text:style-name"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:value-of select="ancestor::text:list[last()]/@text:style-name"/>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="level-name" select="concat($style-name, ' ', $level)"/>
    <xsl:variable name="numbered" select="boolean($numbering[key('level', $level-name)])"/>
    <xsl:variable name="tag">
      <xsl:choose>
        <xsl:when test="$numbered">ol</xsl:when>
        <xsl:otherwise>ul</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:element name="{$tag}">
      <xsl:attribute name="class">
        <xsl:value-of select="concat($style-name, '_', $level)"/>
      </xsl:attribute>
      <xsl:choose>
        <xsl:when test="$numbered">
          <xsl:call-template name="numbered-list">
            <xsl:with-param name="level-name" select="$level-name"/>
          </xsl:call-template>
        </xsl:when>
        <xsl:otherwise>
          <xsl:apply-templates/>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:element>
  </xsl:template>

  <!-- The attributes and items of a numbered list, the list in context: its first number, when
       it is not 1, and the kind of number, when HTML has it (prefixes, suffixes and styles are
       formatting). $level-name names its level style ("style level"). -->
  <xsl:template name="numbered-list">
    <xsl:param name="level-name"/>
    <xsl:variable name="list" select="generate-id(self::node()[$counting-across-lists])"/>
    <xsl:if test="$counting-across-lists or $numbering[key('numbering-level', $level-name)]">
      <xsl:for-each select="$numbering">
        <xsl:variable name="first">
          <xsl:call-template name="first-number">
            <xsl:with-param name="list" select="$list"/>
            <xsl:with-param name="level-name" select="$level-name"/>
          </xsl:call-template>
        </xsl:variable>
        <xsl:if test="$first != 1 and $first &lt;= $largest-html-number">
          <xsl:attribute name="start">
            <xsl:value-of select="format-number($first, '0')"/>
          </xsl:attribute>
        </xsl:if>
        <xsl:copy-of select="key('numbering-level', $level-name)[1]/@type"/>
      </xsl:for-each>
    </xsl:if>
    <xsl:choose>
      <xsl:when test="text:list-item[text:list and not(text:p or text:h)]
          and not(text:list-item/@text:start-value)">
        <xsl:variable name="values">
          <xsl:call-template name="item-values">
            <xsl:with-param name="list" select="$list"/>
            <xsl:with-param name="level-name" select="$level-name"/>
          </xsl:call-template>
        </xsl:variable>
        <xsl:apply-templates>
          <xsl:with-param name="numbered" select="true()"/>
          <xsl:with-param name="values" select="xslt:node-set($values)"/>
        </xsl:apply-templates>
      </xsl:when>
      <xsl:otherwise>
        <xsl:apply-templates>
          <xsl:with-param name="numbered" select="true()"/>
        </xsl:apply-templates>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The numbers of the items of the numbered list in context that come after one that takes
       none, counted at once (with restarts, the numbering across lists counts them). -->
  <xsl:template name="item-values">
    <xsl:param name="list"/>
    <xsl:param name="level-name"/>
    <xsl:variable name="first">
      <xsl:for-each select="$numbering">
        <xsl:call-template name="first-number">
          <xsl:with-param name="list" select="$list"/>
          <xsl:with-param name="level-name" select="$level-name"/>
        </xsl:call-template>
      </xsl:for-each>
    </xsl:variable>
    <xsl:for-each select="text:list-item[text:p or text:h or not(text:list)]">
      <xsl:if test="preceding-sibling::text:list-item[1]
          /self::text:list-item[text:list and not(text:p or text:h)]">
        <numbering:number of="{generate-id()}"
            value="{format-number($first + position() - 1, '0')}"/>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>

  <!-- The first number of the list whose identifier is $list (empty without numbering across
       lists), with $numbering in context: the one counted across lists, else its level style's
       ($level-name). -->
  <xsl:template name="first-number">
    <xsl:param name="list"/>
    <xsl:param name="level-name"/>
    <xsl:variable name="counted" select="key('number', $list)/@value"/>
    <xsl:choose>
      <xsl:when test="$counted">
        <xsl:value-of select="$counted"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="style-first">
          <xsl:with-param name="level-name" select="$level-name"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The first number of the level style $level-name ("style level"), with numbering:level
       elements in context: its start value, else 1. -->
  <xsl:template name="style-first">
    <xsl:param name="level-name"/>
    <xsl:value-of select="sum(key('numbering-level', $level-name)[1]/@first)
        + not(key('numbering-level', $level-name))"/>
  </xsl:template>

  <!-- An item that holds a list but no paragraph or heading of its own shows no number and takes
       none. HTML would show and count one, so it shows no marker, and in a numbered list the
       item after it is told its number, as is an item that restarts the count. -->
  <xsl:template match="text:list-item">
    <xsl:param name="numbered" select="false()"/>
    <xsl:param name="values" select="/.."/>
    <li>
      <xsl:choose>
        <xsl:when test="text:list and not(text:p or text:h)">
          <xsl:attribute name="style">list-style-type: none</xsl:attribute>
        </xsl:when>
        <!-- The item before in a step of its own: a further predicate after [1] would look at
             every item before. -->
        <xsl:when test="$numbered and (@text:start-value or preceding-sibling::text:list-item[1]
            /self::text:list-item[text:list and not(text:p or text:h)])">
          <xsl:variable name="number">
            <xsl:call-template name="item-number">
              <xsl:with-param name="values" select="$values"/>
            </xsl:call-template>
          </xsl:variable>
          <xsl:if test="$number &lt;= $largest-html-number">
            <xsl:attribute name="value">
              <xsl:value-of select="format-number($number, '0')"/>
            </xsl:attribute>
          </xsl:if>
        </xsl:when>
      </xsl:choose>
      <xsl:apply-templates/>
    </li>
  </xsl:template>

  <!-- The number of the item in context: its start value, else the one counted for it in its
       list's $values, else across lists. -->
  <xsl:template name="item-number">
    <xsl:param name="values"/>
    <xsl:variable name="start">
      <xsl:apply-templates select="@text:start-value" mode="whole-number"/>
    </xsl:variable>
    <xsl:variable name="item" select="generate-id()"/>
    <xsl:choose>
      <xsl:when test="$start != ''">
        <xsl:value-of select="$start"/>
      </xsl:when>
      <xsl:when test="$values[key('number', $item)]">
        <xsl:for-each select="$values">
          <xsl:value-of select="key('number', $item)/@value"/>
        </xsl:for-each>
      </xsl:when>
      <xsl:otherwise>
        <xsl:for-each select="$numbering">
          <xsl:value-of select="key('number', $item)/@value"/>
        </xsl:for-each>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Numbering across lists. The items of the outer lists are counted in document order, one
       count for each level (the depth of an item's lists): an item takes a number when it holds
       a paragraph or heading of its own, or no list. Its number is its start value, else one more
       than the last number of its level since an item of a level above took one, else the first
       number of its level style; the levels below it then count afresh. An outer list starts
       with the counts where the list it continues left them: an earlier outer list that its
       text:continue-list names, else, with text:continue-numbering, the outer list just before
       it if that has the same list style; else all levels count afresh.

       This is worked out once for the whole document, where lists continue others or a list in
       a list may go on counting from an earlier one at its level ($nested-counting). It gives
       the first number of each list that goes on counting from before it, and the number of each
       item after one that takes none in the lists whose items it counts one by one (the page
       takes these where a list has restarts), as numbering:number elements in $numbering. The
       lists are counted one after another in parts of 128, and the items of one the same way,
       so that no recursion deepens with their number.

       The counting runs in long recursions, where each instruction and each variable computed by
       instructions cost much; so it chooses in expressions where it can: substring($text,
       1 div $condition) is $text where the condition holds and nothing where it does not. -->

  <!-- Lists in no other list, as they are shown. -->
  <xsl:variable name="outer-lists"
      select="/descendant::text:list[not(ancestor::text:list or ancestor::text:tracked-changes)]"/>

  <!-- Lists in a list that may go on counting from an earlier list at their level: one that is
       not in an item of its list (it stands in a table or a frame), one after another list in its
       item, and one in an item that takes no number where the item before holds a list, or where
       there is none before it and its list is in a list or continues one (else a number of the
       level above, or a list counting afresh, starts its level anew). And lists whose items
       restart the count and also follow items that take no number. -->
  <xsl:variable name="nested-counting" select="boolean(
      $outer-lists/descendant::text:list[not(parent::text:list-item)
          or preceding-sibling::text:list[1]
          or parent::text:list-item[not(text:p or text:h)][preceding-sibling::text:list-item[1]
              /self::text:list-item[descendant::text:list]
              or not(preceding-sibling::text:list-item[1]) and (../ancestor::text:list
                  or ../@text:continue-list or ../@text:continue-numbering)]
          or text:list-item/@text:start-value and text:list-item/text:list]
      or $outer-lists[text:list-item/@text:start-value and text:list-item/text:list])"/>

  <xsl:variable name="counting-across-lists"
      select="$nested-counting or boolean($outer-lists[@text:continue-list
          or @text:continue-numbering])"/>

  <!-- The numbered levels of the document's list styles, read once: a numbering:level for each,
       named "style level", with its first number (first) and its kind of number where HTML has
       it (type). The keys on it are made from this tree alone, not from every node of the
       document. -->
  <xsl:variable name="levels-tree">
    <xsl:for-each select="/office:document-content/office:automatic-styles/text:list-style
        /text:list-level-style-number">
      <xsl:variable name="start">
        <xsl:apply-templates select="@text:start-value" mode="whole-number"/>
      </xsl:variable>
      <numbering:level name="{../@style:name} {@text:level}"
          first="{concat($start, substring('1', 1 div ($start = '')))}">
        <xsl:if test="@style:num-format = 'a' or @style:num-format = 'A'
            or @style:num-format = 'i' or @style:num-format = 'I'">
          <xsl:attribute name="type">
            <xsl:value-of select="@style:num-format"/>
          </xsl:attribute>
        </xsl:if>
      </numbering:level>
    </xsl:for-each>
  </xsl:variable>
  <xsl:variable name="levels" select="xslt:node-set($levels-tree)"/>

  <!-- Whether an outer list names by text:continue-list another than the one just before it:
       only then do lists keep their ends for later ones. -->
  <xsl:variable name="far-naming" select="$counting-across-lists and boolean($outer-lists[
      normalize-space(@text:continue-list) != '' and normalize-space(@text:continue-list)
      != normalize-space(preceding::text:list[1]/ancestor-or-self::text:list[last()]/@xml:id)])"/>

  <!-- The names that outer lists give by text:continue-list. -->
  <xsl:variable name="names-tree">
    <xsl:if test="$far-naming">
      <xsl:for-each select="$outer-lists[@text:continue-list]">
        <numbering:name name="{normalize-space(@text:continue-list)}"/>
      </xsl:for-each>
    </xsl:if>
  </xsl:variable>
  <xsl:variable name="names" select="xslt:node-set($names-tree)"/>

  <!-- The levels beside the numbers that the numbering across lists gives, so that one lookup
       finds both; without that numbering, the levels alone. -->
  <xsl:variable name="counted-numbers">
    <xsl:if test="$counting-across-lists">
      <xsl:copy-of select="$levels/numbering:level"/>
      <xsl:call-template name="count-in-parts">
        <xsl:with-param name="starts" select="$outer-lists[position() mod 128 = 1]"/>
        <xsl:with-param name="total" select="count($outer-lists)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:variable>
  <xsl:variable name="numbering" select="xslt:node-set($counted-numbers)[$counting-across-lists]
      | $levels[not($counting-across-lists)]"/>

  <!-- The counts are the last number of each level, in fields of sixteen digits (whole numbers
       are at most 10^15), with underscores for a level without one. -->
  <xsl:variable name="count-format" select="'0000000000000000'"/>
  <xsl:variable name="no-counts">
    <xsl:call-template name="repeat-text">
      <xsl:with-param name="text" select="'________________'"/>
      <xsl:with-param name="times" select="130"/>
    </xsl:call-template>
  </xsl:variable>

  <!-- Counts $total outer lists, or items of one outer list, in document order, in parts of 128
       that begin at $starts, after $counts. $earlier holds the numbering:end elements of earlier
       lists that a later list continues by name. Gives the numbering:number elements of the lists
       and items, the ends of the lists that a later list needs, and last, as text, the counts
       after them. The parts are counted one after another; more than 256, or where lists keep
       their ends for later ones, as halves, so that $earlier holds few trees. -->
  <xsl:template name="count-in-parts">
    <xsl:param name="starts"/>
    <xsl:param name="total"/>
    <xsl:param name="counts" select="''"/>
    <xsl:param name="earlier" select="/.."/>
    <xsl:variable name="parts" select="count($starts)"/>
    <xsl:variable name="halves" select="$parts &gt; 256 or $far-naming"/>
    <xsl:variable name="first-parts" select="floor($parts div 2) * $halves
        + (not($halves) and $parts &gt; 1)"/>
    <xsl:choose>
      <xsl:when test="$first-parts &gt; 0">
        <xsl:variable name="first-counted">
          <xsl:call-template name="count-in-parts">
            <xsl:with-param name="starts" select="$starts[position() &lt;= $first-parts]"/>
            <xsl:with-param name="total" select="$first-parts * 128"/>
            <xsl:with-param name="counts" select="$counts"/>
            <xsl:with-param name="earlier" select="$earlier"/>
          </xsl:call-template>
        </xsl:variable>
        <xsl:variable name="counted" select="xslt:node-set($first-counted)"/>
        <xsl:copy-of select="$counted/*"/>
        <xsl:call-template name="count-in-parts">
          <xsl:with-param name="starts" select="$starts[position() &gt; $first-parts]"/>
          <xsl:with-param name="total" select="$total - $first-parts * 128"/>
          <xsl:with-param name="counts" select="string($counted)"/>
          <xsl:with-param name="earlier" select="$earlier | $counted[numbering:end]"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:apply-templates select="$starts" mode="numbering">
          <xsl:with-param name="left" select="$total"/>
          <xsl:with-param name="counts" select="$counts"/>
          <xsl:with-param name="earlier" select="$earlier"/>
        </xsl:apply-templates>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- An outer list takes the counts of the list it continues, and counts its items from there;
       the count goes on with the next outer list, $left - 1 of them, each given the list before
       it ($before). A list whose items do not restart the count counts them at once, and only on
       its first level, unless lists in it may go on counting. The end of the list before is kept
       when a list further on names that one. -->
  <xsl:template match="text:list" mode="numbering">
    <xsl:param name="left"/>
    <xsl:param name="counts"/>
    <xsl:param name="earlier"/>
    <xsl:param name="before" select="preceding::text:list[1]
        /ancestor-or-self::text:list[last()][not(ancestor::text:tracked-changes)]"/>
    <xsl:param name="part-ends" select="''"/>
    <xsl:variable name="before-id" select="normalize-space($before/@xml:id)"/>
    <xsl:variable name="name" select="normalize-space(@text:continue-list)"/>
    <xsl:variable name="keeps-end" select="$far-naming and $before-id != ''
        and ($names[key('continue-name', $before-id)[2]]
            or $name != $before-id and $names[key('continue-name', $before-id)])
        and generate-id(id($before-id)[1]) = generate-id($before)"/>
    <xsl:if test="$keeps-end">
      <numbering:end of="{$before-id}" counts="{$counts}"/>
    </xsl:if>
    <xsl:variable name="ends" select="concat($part-ends,
        substring(concat(' ', $before-id, ' ', $counts, ';'), 1 div $keeps-end))"/>
    <xsl:variable name="far-counts">
      <xsl:if test="$far-naming and $name != '' and $name != $before-id">
        <xsl:value-of
            select="substring-before(substring-after($ends, concat(' ', $name, ' ')), ';')"/>
        <xsl:if test="not(contains($ends, concat(' ', $name, ' ')))">
          <xsl:for-each select="$earlier">
            <xsl:value-of select="key('end', $name)/@counts"/>
          </xsl:for-each>
        </xsl:if>
      </xsl:if>
    </xsl:variable>
    <xsl:variable name="continued" select="concat(substring($counts, 1 div ($name != ''
            and $name = $before-id
        or $name = '' and normalize-space(@text:continue-numbering) = 'true' and $before
            and string($before/@text:style-name) = string(@text:style-name))), $far-counts)"/>
    <xsl:choose>
      <xsl:when test="text:list-item/@text:start-value
          or $nested-counting and descendant::text:list">
        <xsl:variable name="items" select="descendant::text:list-item"/>
        <xsl:variable name="items-counted">
          <xsl:call-template name="count-in-parts">
            <xsl:with-param name="starts" select="$items[position() mod 128 = 1]"/>
            <xsl:with-param name="total" select="count($items)"/>
            <xsl:with-param name="counts" select="$continued"/>
          </xsl:call-template>
        </xsl:variable>
        <xsl:variable name="counted" select="xslt:node-set($items-counted)"/>
        <xsl:copy-of select="$counted/*"/>
        <xsl:call-template name="count-on">
          <xsl:with-param name="next" select="following::text:list[1]"/>
          <xsl:with-param name="left" select="$left"/>
          <xsl:with-param name="counts" select="string($counted)"/>
          <xsl:with-param name="earlier" select="$earlier"/>
          <xsl:with-param name="part-ends" select="$ends"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="last" select="translate(substring($continued, 1, 16), '_', '')"/>
        <xsl:if test="$last != '' and text:list-item">
          <numbering:number of="{generate-id()}" value="{format-number($last + 1, '0')}"/>
        </xsl:if>
        <xsl:variable name="numbered"
            select="count(text:list-item[text:p or text:h or not(text:list)])"/>
        <xsl:variable name="first">
          <xsl:if test="$last = '' and $numbered != 0">
            <xsl:call-template name="level-start">
              <xsl:with-param name="level-name" select="concat(@text:style-name, ' 1')"/>
            </xsl:call-template>
          </xsl:if>
        </xsl:variable>
        <xsl:call-template name="count-on">
          <xsl:with-param name="next" select="following::text:list[1]"/>
          <xsl:with-param name="left" select="$left"/>
          <xsl:with-param name="counts" select="concat(substring($continued, 1 div ($numbered = 0)),
              substring(format-number(number(concat('0', $last)) + $numbered
                  - ($last = '') * (1 - number(concat('0', $first))), $count-format),
                  1 div ($numbered != 0)))"/>
          <xsl:with-param name="earlier" select="$earlier"/>
          <xsl:with-param name="part-ends" select="$ends"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A list in recorded changes is not shown: the count passes it. -->
  <xsl:template match="text:tracked-changes//text:list" mode="numbering">
    <xsl:param name="left"/>
    <xsl:param name="counts"/>
    <xsl:param name="earlier"/>
    <xsl:param name="before"/>
    <xsl:param name="part-ends"/>
    <xsl:call-template name="count-on">
      <xsl:with-param name="next" select="following::text:list[1]"/>
      <xsl:with-param name="left" select="$left + 1"/>
      <xsl:with-param name="counts" select="$counts"/>
      <xsl:with-param name="earlier" select="$earlier"/>
      <xsl:with-param name="before" select="$before"/>
      <xsl:with-param name="part-ends" select="$part-ends"/>
    </xsl:call-template>
  </xsl:template>

  <!-- An item counts at its level; the count goes on with the next item, $left - 1 of them. The
       first item of a list gives the list's first number where that goes on from before, and a
       numbered item after one that takes none gives its own. -->
  <xsl:template match="text:list-item" mode="numbering">
    <xsl:param name="left"/>
    <xsl:param name="counts"/>
    <xsl:variable name="level" select="count(ancestor::text:list)"/>
    <xsl:variable name="last"
        select="translate(substring($counts, $level * 16 - 15, 16), '_', '')"/>
    <xsl:variable name="continues" select="$last != ''"/>
    <xsl:variable name="before" select="preceding-sibling::text:list-item[1]"/>
    <xsl:if test="not($before) and $continues">
      <numbering:number of="{generate-id(..)}" value="{format-number($last + 1, '0')}"/>
    </xsl:if>
    <xsl:variable name="hidden" select="text:list and not(text:p or text:h)"/>
    <xsl:variable name="start">
      <xsl:apply-templates select="@text:start-value" mode="whole-number"/>
    </xsl:variable>
    <xsl:variable name="restarts" select="$start != ''"/>
    <xsl:variable name="first">
      <xsl:if test="not($continues or $restarts or $hidden)">
        <xsl:call-template name="level-start">
          <xsl:with-param name="level-name"
              select="concat(ancestor::text:list[last()]/@text:style-name, ' ', $level)"/>
        </xsl:call-template>
      </xsl:if>
    </xsl:variable>
    <xsl:variable name="number" select="$restarts * number(concat('0', $start)) + not($restarts)
        * (number(concat('0', $last)) + 1 - not($continues) * (1 - number(concat('0', $first))))"/>
    <xsl:if test="$before[text:list and not(text:p or text:h)] and not($hidden or $restarts)">
      <numbering:number of="{generate-id()}" value="{format-number($number, '0')}"/>
    </xsl:if>
    <xsl:call-template name="count-on">
      <xsl:with-param name="next"
          select="(descendant::text:list-item[1] | following::text:list-item[1])[1]"/>
      <xsl:with-param name="left" select="$left"/>
      <xsl:with-param name="counts" select="concat(substring($counts, 1 div $hidden),
          substring(concat(substring(concat($counts, $no-counts), 1, $level * 16 - 16),
              format-number($number, $count-format)), 1 div not($hidden)))"/>
    </xsl:call-template>
  </xsl:template>

  <!-- The count goes on with $next, a list or an item, when $left is more than 1; else it ends
       with $counts. The next list is given the one before it, the list in context or $before
       where that passes a list in recorded changes, and the ends kept in this part of the lists,
       " xml:id counts;" each. -->
  <xsl:template name="count-on">
    <xsl:param name="next"/>
    <xsl:param name="left"/>
    <xsl:param name="counts"/>
    <xsl:param name="earlier" select="/.."/>
    <xsl:param name="before" select="."/>
    <xsl:param name="part-ends" select="''"/>
    <xsl:choose>
      <xsl:when test="$left &gt; 1 and $next">
        <xsl:apply-templates select="$next" mode="numbering">
          <xsl:with-param name="left" select="$left - 1"/>
          <xsl:with-param name="counts" select="$counts"/>
          <xsl:with-param name="earlier" select="$earlier"/>
          <xsl:with-param name="before" select="$before"/>
          <xsl:with-param name="part-ends" select="$part-ends"/>
        </xsl:apply-templates>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$counts"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The first number of the level style $level-name ("style level"). -->
  <xsl:template name="level-start">
    <xsl:param name="level-name"/>
    <xsl:for-each select="$levels">
      <xsl:call-template name="style-first">
        <xsl:with-param name="level-name" select="$level-name"/>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- Tables -->

  <!-- Columns and rows stand in their table or in groups, which nest; header rows, also those
       of a row group, go into the thead. -->
  <xsl:template match="table:table">
    <xsl:variable name="table" select="generate-id()"/>
    <xsl:variable name="header-rows" select="table:table-header-rows
        | table:table-row-group/descendant::table:table-header-rows
            [generate-id(ancestor::table:table[1]) = $table]"/>
    <table class="{@table:style-name}">
      <colgroup>
        <xsl:apply-templates select="*" mode="columns"/>
      </colgroup>
      <xsl:if test="$header-rows//table:table-row">
        <thead>
          <xsl:apply-templates select="$header-rows/*" mode="rows"/>
        </thead>
      </xsl:if>
      <tbody>
        <xsl:apply-templates select="*" mode="rows"/>
      </tbody>
    </table>
  </xsl:template>

  <xsl:template match="table:table-columns | table:table-column-group | table:table-header-columns"
      mode="columns">
    <xsl:apply-templates select="*" mode="columns"/>
  </xsl:template>

  <xsl:template match="*" mode="columns"/>

  <xsl:template match="table:table-rows | table:table-row-group" mode="rows">
    <xsl:apply-templates select="*" mode="rows"/>
  </xsl:template>

  <xsl:template match="table:table-row" mode="rows">
    <xsl:apply-templates select="."/>
  </xsl:template>

  <xsl:template match="*" mode="rows"/>

  <xsl:template match="table:table-column" mode="columns">
    <col>
      <xsl:if test="@table:number-columns-repeated">
        <xsl:attribute name="span">
          <xsl:value-of select="@table:number-columns-repeated"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:if test="@table:style-name">
        <xsl:attribute name="class">
          <xsl:value-of select="translate(@table:style-name, '.', '_')"/>
        </xsl:attribute>
      </xsl:if>
    </col>
  </xsl:template>

  <xsl:template match="table:table-row">
    <tr>
      <xsl:apply-templates select="table:table-cell"/>
    </tr>
  </xsl:template>

  <!-- A count that is not a whole number of at least 1 (0, negative, fractional, not a number)
       shows the cell once. -->
  <xsl:template match="table:table-cell">
    <xsl:variable name="repeat" select="number(@table:number-columns-repeated)"/>
    <xsl:choose>
      <xsl:when test="$repeat &gt; $max-repeat">
        <xsl:message terminate="yes">Repeat limit: a table cell is repeated too often to show.</xsl:message>
      </xsl:when>
      <xsl:when test="$repeat &gt;= 2 and $repeat = floor($repeat)">
        <xsl:call-template name="cell-copies">
          <xsl:with-param name="times" select="$repeat"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="cell"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="cell-copies">
    <xsl:param name="times"/>
    <xsl:choose>
      <xsl:when test="$times &gt;= 2">
        <xsl:variable name="half" select="floor($times div 2)"/>
        <xsl:call-template name="cell-copies">
          <xsl:with-param name="times" select="$half"/>
        </xsl:call-template>
        <xsl:call-template name="cell-copies">
          <xsl:with-param name="times" select="$times - $half"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="cell"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="cell">
    <td>
      <xsl:if test="@table:style-name">
        <xsl:attribute name="class">
          <xsl:value-of select="translate(@table:style-name, '.', '_')"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:if test="@table:number-columns-spanned">
        <xsl:attribute name="colspan">
          <xsl:value-of select="@table:number-columns-spanned"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:if test="@table:number-rows-spanned">
        <xsl:attribute name="rowspan">
          <xsl:value-of select="@table:number-rows-spanned"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:apply-templates/>
    </td>
  </xsl:template>

  <!-- Frames and images -->

  <xsl:template match="draw:frame">
    <div class="{translate(@draw:style-name, '.', '_')}">
      <xsl:attribute name="style">
        <xsl:text>border: 1px solid #888;</xsl:text>
        <xsl:call-template name="size-declaration">
          <xsl:with-param name="property" select="'width'"/>
          <xsl:with-param name="size" select="@svg:width"/>
        </xsl:call-template>
        <xsl:call-template name="size-declaration">
          <xsl:with-param name="property" select="'height'"/>
          <xsl:with-param name="size" select="@svg:height"/>
        </xsl:call-template>
      </xsl:attribute>
      <xsl:apply-templates/>
    </div>
  </xsl:template>

  <!-- " $property: $size;" when $size is a length (a number and a unit, such as 2.5cm, 120px or
       50%); anything else in a style attribute could place or hide the frame, or fetch. -->
  <xsl:template name="size-declaration">
    <xsl:param name="property"/>
    <xsl:param name="size"/>
    <xsl:variable name="unit-letters" select="'cmniptxe%'"/>
    <xsl:variable name="number" select="translate($size, $unit-letters, '')"/>
    <xsl:variable name="unit" select="translate($size, '-0123456789.', '')"/>
    <xsl:if test="concat($number, $unit) = $size and $unit != ''
        and contains(' cm mm in pt pc px em % ', concat(' ', $unit, ' '))
        and string(number($number)) != 'NaN'">
      <xsl:value-of select="concat(' ', $property, ': ', $size, ';')"/>
    </xsl:if>
  </xsl:template>

  <!-- A picture anchored as a character stays in its line of text. -->
  <xsl:template match="draw:frame/draw:image">
    <img>
      <xsl:attribute name="style">
        <xsl:text>width: 100%; height: 100%;</xsl:text>
        <xsl:if test="not(../@text:anchor-type = 'as-char' or ../@text:anchor-type = 'character')">
          <xsl:text> display: block;</xsl:text>
        </xsl:if>
      </xsl:attribute>
      <xsl:attribute name="alt">
        <xsl:value-of select="../svg:desc"/>
      </xsl:attribute>
      <xsl:attribute name="src">
        <xsl:call-template name="safe-address">
          <xsl:with-param name="address" select="@xlink:href"/>
          <xsl:with-param name="schemes" select="''"/>
        </xsl:call-template>
      </xsl:attribute>
    </img>
  </xsl:template>

  <xsl:template match="svg:desc"/>

  <!-- Tables of contents: the index title, then an entry for every heading of the document -->

  <xsl:template match="text:table-of-content">
    <div class="toc">
      <xsl:apply-templates select="text:index-body/text:index-title"/>
      <xsl:for-each select="$headings">
        <xsl:variable name="level">
          <xsl:call-template name="outline-level"/>
        </xsl:variable>
        <p class="toc_outline_level_{$level}">
          <a href="#{generate-id()}">
            <xsl:value-of select="."/>
          </a>
        </p>
      </xsl:for-each>
    </div>
  </xsl:template>

</xsl:stylesheet>
